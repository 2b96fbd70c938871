// The program that owns the tests' precompiled header: the other test
// programs reuse it, so it is built with a program's code model.
int main() {
    return 0;
}
