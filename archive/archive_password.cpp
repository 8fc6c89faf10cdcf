/*
 * An empty variable counts as unset and yields the built-in default.
 */
#include "archive_password.h"

#include <cstdlib>

const char* ArchivePassword() {
    const char* value = std::getenv("GLIMMER_ARCHIVE_PASSWORD");
    if (value && *value) return value;
    return "quenbirt";
}
