// The floor for a program's start: an empty C++ program, linked like any other (libstdc++).
#include <iostream>

int main() {
    return std::cout ? 0 : 1;
}
