#pragma once
// The program's entry point behind main(): parses the command line and runs the agent.
namespace vantelle {
int appMain(int argc, char** argv);
}
