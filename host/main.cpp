// Placeholder until the host terminal lands.
int main() { return 0; }
