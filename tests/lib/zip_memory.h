#pragma once
// An archive held in memory, opened with minizip's own reader: for the tests and the fuzzer that
// check the Word packages the program writes.
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <string_view>

struct ZipSource {
  std::string_view bytes;
  std::size_t pos = 0;
};

namespace zipmem {
inline voidpf ZCALLBACK open(voidpf opaque, const void*, int) { return opaque; }
inline uLong ZCALLBACK read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<ZipSource*>(stream);
  if (s->pos >= s->bytes.size()) return 0;
  uLong n = static_cast<uLong>(std::min<std::size_t>(size, s->bytes.size() - s->pos));
  std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return n;
}
inline uLong ZCALLBACK write(voidpf, voidpf, const void*, uLong) { return 0; }
inline ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return static_cast<ZipSource*>(stream)->pos; }
inline long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<ZipSource*>(stream);
  ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : s->bytes.size();
  if (base + offset > s->bytes.size()) return -1;
  s->pos = static_cast<std::size_t>(base + offset);
  return 0;
}
inline int ZCALLBACK close(voidpf, voidpf) { return 0; }
inline int ZCALLBACK error(voidpf, voidpf) { return 0; }
}  // namespace zipmem

// Opens the archive in src (which must outlive the handle), or gives nullptr.
inline unzFile openZipInMemory(ZipSource& src) {
  zlib_filefunc64_def io{};
  io.zopen64_file = zipmem::open;
  io.zread_file = zipmem::read;
  io.zwrite_file = zipmem::write;
  io.ztell64_file = zipmem::tell;
  io.zseek64_file = zipmem::seek;
  io.zclose_file = zipmem::close;
  io.zerror_file = zipmem::error;
  io.opaque = &src;
  return unzOpen2_64("memory", &io);
}
