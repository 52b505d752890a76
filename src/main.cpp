// Entry point of the Orvane Agent. (Being built up: command line, data folder, log.)
int main() { return 0; }
