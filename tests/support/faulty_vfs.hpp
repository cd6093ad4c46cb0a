// A SQLite VFS over the platform's default one that fails on demand, the way
// SQLite's own tests make faults: no full disk or read-only mount needed.
// Open a database with the name Name() (or make it the default with
// MakeDefault) and choose the fault with FaultScope.
#pragma once

namespace testsupport {

enum class StoreFault {
  None,
  DiskFull,        // writes, truncations and syncs answer SQLITE_FULL; growing the
                   // index (-shm) is an I/O error with ENOSPC, as on a real full disk
  IoError,         // writes, truncations and syncs answer SQLITE_IOERR_WRITE, growing
                   // the index an I/O error with EIO
  ReadOnlyFile,    // the database file opens for reading only
  ReadOnlyFolder,  // files that do not exist yet cannot be created
  NoAccess,        // nothing opens (permission denied, EACCES)
};

class FaultyVfs {
 public:
  // Registers the VFS on first use and returns its name.
  static const char* Name();
  // Every later sqlite3_open without a VFS name goes through it (until
  // RestoreDefault).
  static void MakeDefault();
  static void RestoreDefault();
};

// The VFS is the process's default for the scope's life (code that opens
// the store without naming a VFS: the application).
class FaultyVfsAsDefault {
 public:
  FaultyVfsAsDefault() { FaultyVfs::MakeDefault(); }
  ~FaultyVfsAsDefault() { FaultyVfs::RestoreDefault(); }
  FaultyVfsAsDefault(const FaultyVfsAsDefault&) = delete;
  FaultyVfsAsDefault& operator=(const FaultyVfsAsDefault&) = delete;
};

// Sets the fault for the scope's life; None again afterwards.
class FaultScope {
 public:
  explicit FaultScope(StoreFault fault);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  void Set(StoreFault fault);
};

}  // namespace testsupport
