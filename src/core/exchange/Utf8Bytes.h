#pragma once

#include <QByteArray>
#include <QByteArrayView>

/// Windows-1252 bytes turned into UTF-8 a byte at a time, through a table
/// made once: the writers' way from a row's own bytes to their format.
namespace Utf8Bytes {

void AppendCp1252(QByteArrayView bytes, QByteArray& out);
/// Writes the UTF-8 of bytes at out, which has room for three bytes each;
/// returns where the writing ended.
char* WriteCp1252(QByteArrayView bytes, char* out);

} // namespace Utf8Bytes
