#pragma once
// A store of the test's in the place of the user's settings store: while a
// UserStoreOverride lives, RegistryStore::User() answers its store, so code
// that opens the user's store (the update library's exports, the program's
// start and close) reads and writes the test's file and never the user's.
#include "platform/os/registry_store.h"

namespace ORV::OS {

class RegistryStoreTestPeer {
 public:
  static void SetUser(RegistryStore* store) { RegistryStore::SetUserOverride(store); }
};

}  // namespace ORV::OS

namespace ORV::Test {

class UserStoreOverride {
 public:
  explicit UserStoreOverride(OS::RegistryStore& store) { OS::RegistryStoreTestPeer::SetUser(&store); }
  ~UserStoreOverride() { OS::RegistryStoreTestPeer::SetUser(nullptr); }
  UserStoreOverride(const UserStoreOverride&) = delete;
  UserStoreOverride& operator=(const UserStoreOverride&) = delete;
};

}  // namespace ORV::Test
