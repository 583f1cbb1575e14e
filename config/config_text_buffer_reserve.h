// Room made in a text buffer ahead of its content, for the hosts that know
// the size they will write (the document's write, the fuzzer). The module's
// save streams its content to a sink in blocks and does not ship this.
#pragma once

#include "config/config_text_buffer.h"

// Makes room for at least capacity bytes in all, so that content of about
// that size is built in one block instead of growing into ever larger ones.
// Without memory the buffer fails, as an append would.
void ConfigTextBufferReserve(ConfigTextBuffer* buffer, size_t capacity);
