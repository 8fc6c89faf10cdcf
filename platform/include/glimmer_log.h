// The platform's own notices (a refused cache directory, ...) go to the sink
// the program sets (its debug log); without one they are dropped.
#pragma once

void GlimmerSetLogSink(void (*sink)(const char* text));
void GlimmerLog(const char* text);
