// The program or library that compiles a shared precompiled header (cmake/BuildCost.cmake).
int main() { return 0; }
