// The application that the broker tests launch through the broker. With a
// folder as its one argument it writes FOLDER/started (its pid), then waits
// until FOLDER/stop exists or the folder is gone (at most a minute).
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) return 64;
  const std::string folder = argv[1];
  const std::string partial = folder + "/started.partial";
  FILE *file = std::fopen(partial.c_str(), "w");
  if (!file) return 2;
  std::fprintf(file, "%d\n", static_cast<int>(getpid()));
  if (std::fclose(file) != 0 || std::rename(partial.c_str(), (folder + "/started").c_str()) != 0) {
    return 2;
  }
  const std::string stop = folder + "/stop";
  for (int i = 0; i < 6000 && access(stop.c_str(), F_OK) != 0 && access(folder.c_str(), F_OK) == 0;
       ++i) {
    usleep(10000);
  }
  return 0;
}
