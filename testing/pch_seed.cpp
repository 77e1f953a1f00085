// The program that compiles the test programs' shared precompiled header (cmake/BuildCost.cmake).
int main() { return 0; }
