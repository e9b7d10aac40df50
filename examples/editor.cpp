// The demo's first application: it joins the bus (the library starts the
// broker), opens a document in the viewer, waits for the viewer's answer,
// asks the broker about the viewer and says goodbye.
//   demo_editor [--ready FILE]   FILE is made once the editor is on the bus.
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoHost.h"

int main(int argc, char **argv) {
  const char *ready = argc == 3 && std::strcmp(argv[1], "--ready") == 0 ? argv[2] : nullptr;
  if (argc != 1 && !ready) {
    std::fprintf(stderr, "usage: %s [--ready FILE]\n", argv[0]);
    return 2;
  }
  demo::DemoHost editor("editor", "com.example.Editor", "1.0");
  if (!editor.Join()) return 1;
  if (ready) {
    if (std::FILE *file = std::fopen(ready, "w")) std::fclose(file);
  }

  demo::DemoHost::EndPoint viewer;
  std::string text;
  const bool done =
      editor.Meet("com.example.Viewer", viewer) &&
      editor.Send(viewer, "kestro.SuiteMessage.demo.Open", "file:///tmp/report.txt") &&
      editor.Receive("kestro.SuiteMessage.demo.Shown", text) &&
      editor.AskAbout("com.example.Viewer") &&
      editor.Send(viewer, "kestro.SuiteMessage.demo.Done", "goodbye") &&
      editor.Receive("kestro.SuiteMessage.demo.Done", text);
  editor.Leave();
  return done ? 0 : 1;
}
