#pragma once

#include "core/store/StoreFailure.h"

#include <QString>

/// What the program says when a store cannot do what a window asked: one
/// warning per kind of failure, naming the list file and why the file layer
/// refused it, what stands where a save's lock goes, or the server and the
/// cause it reported.
namespace StoreNotices {

/// The whole warning for a failure, "Attenzione: ..." to the full stop.
QString Describe(const StoreFailure& failure);

} // namespace StoreNotices
