// hello-sdk: the smallest game on the Tarvel SDK, headless. It keeps a
// record in the SDK's preference store (in the folder given as its first
// argument) and says which SDK it was built with.
#include <cstdio>
#include <filesystem>

#include "platform/storage/pref_store.hpp"
#include "tarvel/version.hpp"

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "hello-sdk-data";
  std::filesystem::create_directories(dir);
  engine::PrefStore::OpenDefault(dir / "prefs.db");
  engine::PrefStore& store = engine::PrefStore::Default();
  const int runs = store.GetInt("hello_runs", 0) + 1;
  store.SetInt("hello_runs", runs);
  engine::PrefStore::CloseDefault();
  std::printf("hello-sdk on Tarvel %s: run %d\n", Tarvel::Version::text, runs);
  return 0;
}
