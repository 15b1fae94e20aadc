#include "support/silent_resolver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/private_network.h"
#include "support/temp_folder.h"

namespace testing_support {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr unsigned kTypeA = 1;
constexpr unsigned kClassIn = 1;

unsigned Word(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(std::vector<unsigned char>& bytes, unsigned value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value));
}

struct Question {
  std::string name;
  unsigned type = 0;
  unsigned klass = 0;
  size_t end = 0;  // where the question ends in the message
};

// The first question of a query, read label by label; nothing for a message that is not one.
std::optional<Question> FirstQuestion(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < kHeaderSize || (bytes[2] & 0x80) != 0 || Word(bytes, 4) == 0) return {};
  Question question;
  size_t at = kHeaderSize;
  while (at < bytes.size() && bytes[at] != 0) {
    const size_t length = bytes[at];
    if (length > 63 || at + 1 + length >= bytes.size()) return {};
    if (!question.name.empty()) question.name += '.';
    question.name.append(reinterpret_cast<const char*>(&bytes[at + 1]), length);
    at += 1 + length;
  }
  if (at + 5 > bytes.size()) return {};
  question.type = Word(bytes, at + 1);
  question.klass = Word(bytes, at + 3);
  question.end = at + 5;
  return question;
}

// The answer of a server that knows the name: the query's header and question, one address.
std::vector<unsigned char> AnswerOf(const std::vector<unsigned char>& query, size_t questionEnd,
                                    in_addr_t address) {
  std::vector<unsigned char> answer(query.begin(),
                                    query.begin() + static_cast<std::ptrdiff_t>(questionEnd));
  answer[2] = static_cast<unsigned char>(0x80 | (query[2] & 0x79));  // a response; opcode, RD
  answer[3] = 0x80;                                                  // RA, no error
  answer[4] = 0, answer[5] = 1;                                      // one question
  answer[6] = 0, answer[7] = 1;                                      // one answer
  std::fill(answer.begin() + 8, answer.begin() + kHeaderSize, 0);    // nothing else
  PutWord(answer, 0xC000 | static_cast<unsigned>(kHeaderSize));      // the question's name
  PutWord(answer, kTypeA);
  PutWord(answer, kClassIn);
  PutWord(answer, 0);
  PutWord(answer, 60);  // seconds to keep it
  PutWord(answer, 4);
  const auto* octets = reinterpret_cast<const unsigned char*>(&address);
  answer.insert(answer.end(), octets, octets + 4);
  return answer;
}

// The namespaces' files: who this host is not, where the name server is.
struct ResolverFiles {
  TempFolder folder;

  explicit ResolverFiles(const std::string& options) {
    TempFolder::WriteBytes(folder.Path("hosts"), "127.0.0.1 localhost\n");
    TempFolder::WriteBytes(
        folder.Path("resolv.conf"),
        "nameserver 127.0.0.1\n" + (options.empty() ? "" : "options " + options + "\n"));
    TempFolder::WriteBytes(folder.Path("nsswitch.conf"), "hosts: files dns\n");
    std::error_code error;
    std::filesystem::create_directory(folder.Path("empty"), error);
  }

  // Puts the files over the machine's in this thread's mount table, which must be its own. A
  // name service cache would answer from the machine's view: its socket folder is hidden.
  bool Mount() const {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const char* name : {"hosts", "resolv.conf", "nsswitch.conf"}) {
      const std::string target = std::string("/etc/") + name;
      if (mount(folder.Path(name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return false;
      }
    }
    for (const char* cache : {"/run/nscd", "/var/run/nscd"}) {
      std::error_code error;
      if (std::filesystem::is_directory(cache, error)) {
        mount(folder.Path("empty").c_str(), cache, nullptr, MS_BIND, nullptr);
      }
    }
    return true;
  }
};

// The server's socket on 127.0.0.1:53 of this thread's network; -1 when it cannot be had.
int NameServerSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void SilentResolver::Take() {
  for (;;) {
    Query query;
    query.bytes.resize(1500);
    socklen_t fromLength = sizeof query.from;
    const ssize_t got = recvfrom(socket_, query.bytes.data(), query.bytes.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&query.from), &fromLength);
    if (got < 0) return;
    query.bytes.resize(static_cast<size_t>(got));
    const auto question = FirstQuestion(query.bytes);
    if (!question || question->type != kTypeA || question->klass != kClassIn) continue;
    query.name = question->name;
    heard_.push_back(std::move(query));
  }
}

bool SilentResolver::AwaitQueries(const std::string& name, size_t count,
                                  std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Take();
    size_t matching = 0;
    for (const Query& query : heard_) {
      if (strcasecmp(query.name.c_str(), name.c_str()) == 0) ++matching;
    }
    if (matching >= count) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{socket_, POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

bool SilentResolver::Answer(size_t index, const std::string& address) {
  Take();
  if (index >= heard_.size()) return false;
  const Query& query = heard_[index];
  const auto question = FirstQuestion(query.bytes);
  const std::vector<unsigned char> answer =
      AnswerOf(query.bytes, question->end, inet_addr(address.c_str()));
  return sendto(socket_, answer.data(), answer.size(), 0,
                reinterpret_cast<const sockaddr*>(&query.from),
                sizeof query.from) == static_cast<ssize_t>(answer.size());
}

bool RunBesideASilentResolver(const std::string& options,
                              const std::function<void(SilentResolver&)>& body) {
  const ResolverFiles files(options);
  if (!files.folder.Created()) return false;
  bool entered = false;
  std::thread worker([&] {
    // Namespaces made by unshare belong to this thread and the threads it starts; the rest of
    // the process keeps the machine's.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) return;
    if (!files.Mount() || sethostname(kSilentHostName, std::strlen(kSilentHostName)) != 0 ||
        !SwitchOnLoopback()) {
      return;
    }
    const int fd = NameServerSocket();
    if (fd < 0) return;
    entered = true;
    SilentResolver resolver(fd);
    body(resolver);
    close(fd);
  });
  worker.join();
  return entered;
}

}  // namespace testing_support
