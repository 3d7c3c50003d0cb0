#pragma once

#include "run.h"

// -1, after printing the usage text, for a code outside the table. The codes
// are compared after A to Z are turned into small letters.
int parse_format(const char* text);
int parse_map_kind(const char* text);

// Builds state.sources from argv[first] on. False, after printing the
// reason, when the list has no source or an option lacks its value or its
// source.
bool parse_sources(int argc, const char* const* argv, int first, RunState& state);

// Reads the whole command line into `state`, printing the usage, help and
// error texts. False when the run must not start (exit status 1).
bool parse_command_line(int argc, const char* const* argv, RunState& state);

// The program: arguments in, exit status out.
int omniremap_main(int argc, const char* const* argv);

void print_usage();
void print_help();
