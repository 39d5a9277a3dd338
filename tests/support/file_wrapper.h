#ifndef QUILLET_TESTS_SUPPORT_FILE_WRAPPER_H_
#define QUILLET_TESTS_SUPPORT_FILE_WRAPPER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/env.h"

namespace quillet::testing {

// Passes every call to the file it wraps, as EnvWrapper does for an Env;
// the files of the test file layers derive from it and override what they
// change.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  Code Read(void* buf, size_t n, size_t* got) override { return inner_->Read(buf, n, got); }
  Code Write(const void* buf, size_t n) override { return inner_->Write(buf, n); }
  Code Seek(uint64_t offset) override { return inner_->Seek(offset); }
  Code Size(uint64_t* size) override { return inner_->Size(size); }
  Code Truncate(uint64_t size) override { return inner_->Truncate(size); }
  Code Sync() override { return inner_->Sync(); }
  Code Close() override { return inner_->Close(); }
  Code Lock() override { return inner_->Lock(); }
  Code GetAccess(FileAccess* access) override { return inner_->GetAccess(access); }
  Code Identity(FileId* id) override { return inner_->Identity(id); }
  Code Stamp(FileStamp* stamp) override { return inner_->Stamp(stamp); }
  Code SetAccess(const FileAccess& access, bool* ownerKept) override {
    return inner_->SetAccess(access, ownerKept);
  }
  Code CopyRange(File& from, uint64_t offset, uint64_t n, uint64_t* copied) override {
    return inner_->CopyRange(Source(from), offset, n, copied);
  }

 protected:
  File& inner() const { return *inner_; }
  // The file the inner one copies from when `from` is copied from: a file of
  // this same layer hands over the file it wraps, the one the layer below
  // knows; any other file goes as it is.
  File& Source(File& from) const {
    if (typeid(from) != typeid(*this)) return from;
    return static_cast<FileWrapper&>(from).inner();
  }

 private:
  std::unique_ptr<File> inner_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_SUPPORT_FILE_WRAPPER_H_
