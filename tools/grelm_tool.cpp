// Placeholder until the developer tool lands.
int main() { return 2; }
