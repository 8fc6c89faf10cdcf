// Windows, window classes, menus and the message queue.
#pragma once

#include "win32_types.h"
