// The entry point of the tool.
#include "app/RunTool.h"

int main(int argc, char** argv) { return harlowmere::RunTool(argc, argv); }
