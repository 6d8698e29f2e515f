#include "Vantelle/AppMain.h"

int main(int argc, char** argv) { return vantelle::appMain(argc, argv); }
