// The verbose trace of a run: printf-style lines on standard output, printed only in
// verbose mode.
#pragma once

/// True once "-v" was given; nothing sets it back.
extern bool verboseMode;

/// Writes the formatted line and a newline to standard output when verboseMode is set.
/// `format` is always one of the tool's own texts: values and paths travel as arguments.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
