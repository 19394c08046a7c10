#pragma once
// What a failure the system reported about a file or a folder means to the user, in Spanish
// (files/SystemErrors.h, where every writer of the program finds it).

#include "files/SystemErrors.h"

namespace data {

using files::systemErrorText;

} // namespace data
