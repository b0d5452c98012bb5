#pragma once

#include <QString>
#include <QStringView>

#include <optional>

/// The small stream cipher that keeps the access password out of plain
/// sight in its store. Pure functions: nothing is kept between calls and the
/// constants are the build's settings.
namespace Crypt {

/// One call handles at most this many characters (the store's positions are
/// counted in one byte); longer input is cut to its first MaxLength.
inline constexpr int MaxLength = 255;

/// True when the text can be enciphered and read back unchanged: at most
/// MaxLength characters, each from U+0000 to U+00FF.
bool CanCarry(QStringView plain);

/// Two upper-case hexadecimal digits per character (the low 8 bits of each
/// code unit enter the cipher).
QString EncipherToHex(QStringView plain);

/// The plain text back, or nothing when any digit pair is not hexadecimal
/// (then nothing at all is deciphered). Lower-case digits are accepted and a
/// final unpaired digit is ignored.
std::optional<QString> DecipherFromHex(QStringView hex);

} // namespace Crypt
