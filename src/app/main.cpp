// zanfly's entry point: options, the host parts, the machine.
#include <cstdio>

int main() {
  std::puts("zanfly " ZANFLY_VERSION);
  return 0;
}
