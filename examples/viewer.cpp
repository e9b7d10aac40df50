// The demo's second application: it joins the bus the editor's library
// started, shows the document the editor sends, answers, asks the broker
// about the editor and says goodbye.
#include <string>

#include "DemoHost.h"

int main() {
  demo::DemoHost viewer("viewer", "com.example.Viewer", "1.0");
  demo::DemoHost::EndPoint editor;
  std::string document;
  std::string text;
  const bool done = viewer.Join() && viewer.Meet("com.example.Editor", editor) &&
                    viewer.Receive("kestro.SuiteMessage.demo.Open", document) &&
                    viewer.Send(editor, "kestro.SuiteMessage.demo.Shown", "showing " + document) &&
                    viewer.AskAbout("com.example.Editor") &&
                    viewer.Send(editor, "kestro.SuiteMessage.demo.Done", "goodbye") &&
                    viewer.Receive("kestro.SuiteMessage.demo.Done", text);
  viewer.Leave();
  return done ? 0 : 1;
}
