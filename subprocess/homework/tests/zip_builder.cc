/*
 * Builds ZIP archives for tests, byte by byte, from TestEntry descriptions. Build walks the
 * entries once, appending each local header, body and optional data descriptor to the archive
 * while collecting the matching central directory headers in a separate string. It then joins the
 * two and adds either the plain end record or the ZIP64 end records. Each header field comes from
 * the entry's real data unless an optional override supplies another value, so tests can make any
 * field disagree. The other public functions build single records that tests can assemble
 * themselves.
 */
#include "subprocess/homework/tests/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Writes the low 16 bits little-endian and drops the rest, so Put16(0x12345) emits 45 23.
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Little-endian by composing two Put16 calls, so 0x12345678 emits 78 56 34 12.
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

uint32_t Crc32(const std::string& data) {
  // Starting from 0 gives the standard CRC-32, so empty data yields 0.
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream z = {};
  // A negative window size asks zlib for raw deflate without its header and trailer, which is the
  // form ZIP method 8 stores.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream; with less room
  // deflate would not return Z_STREAM_END and this throws.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  // The buffer was sized for the worst case, so it is cut to the bytes actually produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

namespace {

void Put64(std::string* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// A ZIP64 extra record holding `values`.
std::string Zip64Extra(const std::vector<uint64_t>& values) {
  std::string record;
  Put16(&record, 0x0001);
  Put16(&record, static_cast<uint32_t>(8 * values.size()));
  for (uint64_t v : values) Put64(&record, v);
  return record;
}

// With `zip64_end`, ZIP64 end records and no comment.
std::string Build(const std::vector<TestEntry>& entries, const std::string& comment,
                  const std::string& prefix, bool zip64_end) {
  std::string archive;
  std::string central;
  for (const TestEntry& e : entries) {
    const std::string body = e.method == 8 ? RawDeflate(e.data, e.deflate_level) : e.data;
    // Each override replaces only what the headers claim; the body written is always the real
    // data, compressed or not.
    const uint32_t crc = e.crc.value_or(Crc32(e.data));
    const uint32_t csize = e.compressed_size.value_or(static_cast<uint32_t>(body.size()));
    const uint32_t usize = e.uncompressed_size.value_or(static_cast<uint32_t>(e.data.size()));
    const uint16_t flag = (e.data_descriptor ? 8 : 0) | (e.utf8_name ? 0x800 : 0);
    // A central-only entry points at the given offset and, below, gets no local record of its own.
    const uint32_t offset = e.central_only_at.value_or(static_cast<uint32_t>(archive.size()));
    const std::string& local_name = e.local_name ? *e.local_name : e.name;
    const uint64_t zip64_usize = e.zip64_uncompressed_size.value_or(usize);
    const uint32_t marker = 0xFFFFFFFFu;
    std::string local_extra = e.local_extra;
    std::string central_extra;
    if (e.zip64) {
      // With a data descriptor the 64-bit sizes go into the descriptor, so the local extra record
      // holds zeros.
      local_extra += e.data_descriptor ? Zip64Extra({0, 0}) : Zip64Extra({zip64_usize, csize});
      central_extra = Zip64Extra({zip64_usize, csize, offset});
    }

    if (!e.central_only_at) {
      Put32(&archive, 0x04034b50);
      Put16(&archive, 20);
      Put16(&archive, flag);
      Put16(&archive, e.method);
      Put32(&archive, e.dos_date_time);
      Put32(&archive, e.data_descriptor ? 0 : crc);
      // The ZIP64 marker takes precedence over the zeros a data descriptor would otherwise put
      // here.
      Put32(&archive, e.zip64 ? marker : e.data_descriptor ? 0 : csize);
      Put32(&archive, e.zip64 ? marker : e.data_descriptor ? 0 : usize);
      Put16(&archive, static_cast<uint32_t>(local_name.size()));
      Put16(&archive, static_cast<uint32_t>(local_extra.size()));
      archive += local_name;
      archive += local_extra;
      archive += body;
      if (e.data_descriptor) {
        Put32(&archive, 0x08074b50);
        Put32(&archive, crc);
        if (e.zip64) {
          Put64(&archive, csize);
          Put64(&archive, zip64_usize);
        } else {
          Put32(&archive, csize);
          Put32(&archive, usize);
        }
      }
    }

    Put32(&central, 0x02014b50);
    // The high byte 3 marks the host as Unix, so the upper 16 bits of external attributes carry
    // the file mode.
    Put16(&central, 3 << 8 | 20);  // made on Unix
    Put16(&central, 20);
    Put16(&central, flag);
    Put16(&central, e.method);
    Put32(&central, e.dos_date_time);
    Put32(&central, crc);
    Put32(&central, e.zip64 ? marker : csize);
    Put32(&central, e.zip64 ? marker : usize);
    Put16(&central, static_cast<uint32_t>(e.name.size()));
    Put16(&central, static_cast<uint32_t>(central_extra.size()));
    // Comment length, starting disk and internal attributes, all zero.
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, e.external_attributes);
    Put32(&central, e.zip64 ? marker : offset);
    central += e.name;
    central += central_extra;
  }
  // The local records written so far make up everything before the central directory, so their
  // length is its offset. Offsets exclude `prefix`, which is only prepended at the end.
  const uint64_t central_offset = archive.size();
  archive += central;
  if (!zip64_end) {
    archive +=
        EndRecord(static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(central.size()),
                  static_cast<uint32_t>(central_offset), comment);
    return prefix + archive;
  }
  // The ZIP64 path ignores `comment`; its end record always has a comment length of zero.
  return prefix + archive + Zip64EndRecords(entries.size(), central.size(), central_offset);
}

}  // namespace

std::string BuildZip(const std::vector<TestEntry>& entries, const std::string& comment,
                     const std::string& prefix) {
  return Build(entries, comment, prefix, false);
}

std::string BuildZip64(const std::vector<TestEntry>& entries, const std::string& prefix) {
  return Build(entries, "", prefix, true);
}

std::string Zip64EndRecords(uint64_t entries, uint64_t central_size, uint64_t central_offset) {
  std::string records;
  Put32(&records, 0x06064b50);
  // 44 counts two 16-bit versions, two 32-bit disk numbers and four 64-bit fields.
  Put64(&records, 44);  // the record's size after this field
  Put16(&records, 45);
  Put16(&records, 45);
  Put32(&records, 0);
  Put32(&records, 0);
  Put64(&records, entries);
  Put64(&records, entries);
  Put64(&records, central_size);
  Put64(&records, central_offset);
  Put32(&records, 0x07064b50);
  Put32(&records, 0);
  Put64(&records, central_offset + central_size);  // where the ZIP64 end record is
  // The total disk count is 1.
  Put32(&records, 1);
  Put32(&records, 0x06054b50);
  Put16(&records, 0);
  Put16(&records, 0);
  // Every count, size and offset in this end record is set to its marker, so readers take the real
  // values from the ZIP64 record.
  Put16(&records, 0xFFFF);
  Put16(&records, 0xFFFF);
  Put32(&records, 0xFFFFFFFFu);
  Put32(&records, 0xFFFFFFFFu);
  Put16(&records, 0);
  return records;
}

std::string EndRecord(uint32_t entries, uint32_t central_size, uint32_t central_offset,
                      const std::string& comment) {
  std::string record;
  Put32(&record, 0x06054b50);
  Put16(&record, 0);
  Put16(&record, 0);
  Put16(&record, entries);
  Put16(&record, entries);
  Put32(&record, central_size);
  Put32(&record, central_offset);
  Put16(&record, static_cast<uint32_t>(comment.size()));
  return record + comment;
}

std::string LocalRecords(const std::vector<TestEntry>& entries) {
  // BuildZip is called without a comment, so the end record is exactly the last 22 bytes, and its
  // central-directory offset sits at bytes 16 to 19, little-endian.
  const std::string archive = BuildZip(entries);
  // The end record says where the central directory starts.
  const unsigned char* end =
      reinterpret_cast<const unsigned char*>(archive.data()) + archive.size() - 22;
  const uint32_t central_offset = end[16] | end[17] << 8 | end[18] << 16 | uint32_t{end[19]} << 24;
  return archive.substr(0, central_offset);
}

std::string UtRecord(uint8_t flags, const std::vector<uint32_t>& times) {
  std::string record;
  Put16(&record, 0x5455);
  // One flag byte plus four bytes per time, so two times give a size of 9.
  Put16(&record, static_cast<uint32_t>(1 + 4 * times.size()));
  record.push_back(static_cast<char>(flags));
  for (uint32_t t : times) Put32(&record, t);
  return record;
}

TestEntry Stored(std::string name, std::string data) {
  TestEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = 0;
  return e;
}

TestEntry Deflated(std::string name, std::string data) {
  // Deflated differs from Stored only in the method, which makes Build compress the data.
  TestEntry e = Stored(std::move(name), std::move(data));
  e.method = 8;
  return e;
}
