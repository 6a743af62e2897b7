// The desktop program's tests run their windows on Qt's offscreen platform,
// inside one application object for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

// Under LeakSanitizer: allocations the libraries below keep for the life of
// the process. The PulseAudio device listing of the media framework keeps
// its context when no sound server runs; one of its strings is formatted
// with vasprintf from frames the fast unwinder cannot follow.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libQt6Gui\n"
         "leak:libQt6Core\n"
         "leak:libglib\n"
         "leak:libgstpulseaudio\n"
         "leak:libpulse\n"
         "leak:__vasprintf_internal\n";
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
