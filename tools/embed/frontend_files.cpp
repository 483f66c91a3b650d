/*
 * Packs a folder of front-end files for embedding: every regular file under it is read, compressed
 * with Brotli at quality 11, and kept with its plain size. Files whose path ends in ".js" also get
 * a quoted 'sha256-' hash of their plain bytes. walk lists the files in byte order of their
 * '/'-rooted paths; collect_frontend_files hands them to up to 16 threads that each run
 * prepare_file, then returns them in that order or the first error in that order.
 */
#include "tools/embed/frontend_files.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace korvane::embed {
namespace {

namespace fs = std::filesystem;

// A 4 MiB window for every stream, whatever the file's kind.
constexpr int brotli_window_bits = 22;
constexpr int brotli_quality = 11;

// Lets unique_ptr destroy the encoder on every return path of compress.
struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const noexcept { BrotliEncoderDestroyInstance(state); }
};

std::expected<std::vector<std::uint8_t>, std::string> compress(
    const std::vector<std::uint8_t>& plain) {
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) return std::unexpected("cannot create a Brotli encoder");
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, brotli_quality);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, brotli_window_bits);
  // The hint is capped at 1 GiB so the cast to 32 bits cannot wrap: a 5 GiB input still hints 1
  // GiB.
  BrotliEncoderSetParameter(
      encoder.get(), BROTLI_PARAM_SIZE_HINT,
      static_cast<std::uint32_t>(std::min<std::size_t>(plain.size(), 1u << 30)));

  // Starting at Brotli's bound for the input plus 64 bytes of slack means the buffer rarely has to
  // grow.
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t available_in = plain.size();
  const std::uint8_t* next_in = plain.data();
  std::size_t available_out = stream.size();
  std::uint8_t* next_out = stream.data();
  // With FINISH the encoder takes all the input and writes until it is finished; when the buffer
  // is full it is doubled, and the output pointer is recomputed because resize may move the data.
  while (!BrotliEncoderIsFinished(encoder.get())) {
    if (available_out == 0) {
      const std::size_t written = stream.size();
      stream.resize(stream.size() * 2);
      next_out = stream.data() + written;
      available_out = stream.size() - written;
    }
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in,
                                     &next_in, &available_out, &next_out, nullptr)) {
      return std::unexpected("Brotli compression failed");
    }
  }
  // Cuts off the unused tail: whatever room is left is exactly the part never written.
  stream.resize(stream.size() - available_out);
  return stream;
}

std::string policy_hash_of(const std::vector<std::uint8_t>& plain) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(plain.data(), plain.size(), digest, &digest_size, EVP_sha256(), nullptr);
  // Sized for the largest digest's base64 plus the terminating NUL: 4 * 22 + 1 = 89 bytes; a
  // 32-byte SHA-256 digest encodes to 44 characters.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), encoded_size) + "'";
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + file.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Only a bad stream counts as a read error; the failbit set on reaching the end is expected.
  if (in.bad()) return std::unexpected("cannot read " + file.string());
  return bytes;
}

std::expected<FrontendFile, std::string> prepare_file(const fs::path& file, std::string path) {
  auto plain = read_whole(file);
  if (!plain) return std::unexpected(plain.error());
  auto stream = compress(*plain);
  if (!stream) return std::unexpected(stream.error() + ": " + file.string());
  FrontendFile result{std::move(path), std::move(*stream), plain->size(), std::nullopt};
  // The hash is taken over the plain bytes, not the compressed stream.
  if (result.path.ends_with(".js")) result.policy_hash = policy_hash_of(*plain);
  return result;
}

struct FoundFile {
  fs::path file;
  std::string path;
};

std::expected<std::vector<FoundFile>, std::string> walk(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return std::unexpected("not a folder: " + folder.string());
  }
  std::vector<FoundFile> found;
  fs::recursive_directory_iterator it(folder, error);
  // The error_code overloads never throw; the loop stops at the first error, including one from
  // is_regular_file.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
    // A file at <folder>/css/app.css gets the path "/css/app.css", with '/' on every platform.
    std::string path(1, '/');
    path.append(relative.begin(), relative.end());
    found.push_back({it->path(), std::move(path)});
  }
  if (error) return std::unexpected("cannot walk " + folder.string() + ": " + error.message());
  // Byte order of the stored paths makes the output the same on every machine.
  std::ranges::sort(found, {}, &FoundFile::path);
  return found;
}

}  // namespace

std::expected<std::vector<FrontendFile>, std::string> collect_frontend_files(
    const fs::path& folder) {
  auto found = walk(folder);
  if (!found) return std::unexpected(found.error());

  // Quality 11 is slow; the files are independent, so they are compressed side by side.
  std::vector<std::expected<FrontendFile, std::string>> prepared(found->size(),
                                                                 std::unexpected(std::string()));
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0; the clamp makes that one worker.
  const unsigned worker_count = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16);
  {
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < worker_count; ++i) {
      workers.emplace_back([&] {
        // The atomic counter gives each index to exactly one worker, so no two threads write the
        // same slot.
        for (std::size_t index = next++; index < found->size(); index = next++) {
          prepared[index] = prepare_file((*found)[index].file, (*found)[index].path);
        }
      });
    }
  }

  // The jthreads joined at the end of the block above, so every slot is filled before it is read
  // here.
  std::vector<FrontendFile> files;
  files.reserve(prepared.size());
  for (auto& file : prepared) {
    // The first failure in path order is returned, the same one however the threads ran.
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace korvane::embed
