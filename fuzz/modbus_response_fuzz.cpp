// What a meter sends back, through the server's whole reading path: a fake
// meter on a loopback socket answers the server's Modbus reader (libmodbus
// frames the answer: MBAP header, function code, exception, byte count,
// register words; ours plans the reads, slices the words into points and
// decodes them). The input picks a meter map (one to six points, every
// register type, word order, table, scale and offset) and the answers.
//
// Checked, whatever the bytes: a poll that gives a sample had a well-formed
// answer to every read it sent (the request's transaction id, the function
// code asked for, a byte count of two per register, the registers asked for;
// libmodbus does not check an answer's MBAP length or unit id, so neither is
// required here), and its values are exactly the
// words it was sent, decoded independently here, finite and within what the
// quantity can physically be; an exception outcome follows an exception
// answer; an answer with bytes after its frame (libmodbus would read them as
// the next answer) ends the poll as malformed; and the server only ever asks
// with function codes 3 and 4.
//
// Input: byte 0 flags (bit 0: the transaction id comes from the answer's
// bytes instead of the request's; bit 1: so does the MBAP length; bit 2: so
// does the unit id), byte 1 the number of points, three bytes per point
// (type / word order / table, the gap before it, scale / offset), then one
// answer per read: a length byte and that many bytes of PDU (preceded by the
// header fields the flags take from it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_check.hpp"
#include "telemetry/modbus_reader.hpp"
#include "telemetry/request_plan.hpp"

using quorvex::fuzz::expect;
using namespace quorvex::server::telemetry;

namespace {

constexpr int kUnit = 17;
// Short: a fuzzed answer that promises more bytes than it sends waits this long.
constexpr int kTimeoutMs = 5;
constexpr std::array<double, 8> kScales = {1, 0.1, 0.01, 0.001, 10, -1, 0.5, 1e-6};
constexpr std::array<double, 8> kOffsets = {0, -40, 273.15, 1, -1, 100, 0.5, -1000};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool empty() const { return at >= size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
};

// One request the meter received and what it answered.
struct Exchange {
  int function = 0;
  int address = 0;
  int count = 0;
  std::string pdu;
  bool header_as_asked = true;  // the request's transaction id
  // Bytes after the frame its function code and byte count delimit.
  bool trailing = false;
};

int get16(const std::uint8_t* bytes) { return (bytes[0] << 8) | bytes[1]; }
void put16(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

bool read_exactly(int socket, std::uint8_t* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(socket, into + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Answers each request on `socket` with the input's next answer; closes
// when the answers run out (libmodbus then sees the end at once).
std::vector<Exchange> serve(int socket, int flags, Input& input) {
  std::vector<Exchange> exchanges;
  std::uint8_t request[12];
  while (!input.empty() && read_exactly(socket, request, sizeof request)) {
    Exchange exchange;
    exchange.function = request[7];
    exchange.address = get16(request + 8);
    exchange.count = get16(request + 10);
    std::size_t length = input.byte();
    int transaction = get16(request);
    int mbap_length = -1;
    int unit = request[6];
    const auto take = [&](int bytes) {
      int value = 0;
      for (int i = 0; i < bytes && length > 0; ++i, --length) value = (value << 8) | input.byte();
      return value;
    };
    if (flags & 1) transaction = take(2);
    if (flags & 2) mbap_length = take(2);
    if (flags & 4) unit = take(1);
    while (length-- > 0 && !input.empty()) exchange.pdu.push_back(static_cast<char>(input.byte()));
    if (mbap_length < 0) mbap_length = static_cast<int>(exchange.pdu.size()) + 1;
    // The MBAP length and the unit id are left out: libmodbus frames an answer
    // by its function code and byte count, and checks neither.
    exchange.header_as_asked = transaction == get16(request);
    const auto& pdu = exchange.pdu;
    const std::size_t framed = pdu.empty()                                  ? 0
                               : (static_cast<std::uint8_t>(pdu[0]) & 0x80) ? 2
                               : pdu.size() >= 2 ? 2 + static_cast<std::uint8_t>(pdu[1])
                                                 : pdu.size();
    exchange.trailing = pdu.size() > framed;
    std::string answer;
    put16(answer, transaction);
    put16(answer, 0);
    put16(answer, mbap_length);
    answer.push_back(static_cast<char>(unit));
    answer += exchange.pdu;
    ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
    exchanges.push_back(std::move(exchange));
  }
  ::shutdown(socket, SHUT_WR);
  return exchanges;
}

double reference_value(const RegisterPoint& point, const std::uint16_t* words) {
  const auto joined = [&] {
    const std::uint32_t high = point.format.word_order == WordOrder::big ? words[0] : words[1];
    const std::uint32_t low = point.format.word_order == WordOrder::big ? words[1] : words[0];
    return (high << 16) | low;
  };
  double raw = 0;
  switch (point.format.type) {
    case RegisterType::uint16:
      raw = words[0];
      break;
    case RegisterType::int16:
      raw = static_cast<std::int16_t>(words[0]);
      break;
    case RegisterType::uint32:
      raw = joined();
      break;
    case RegisterType::int32:
      raw = static_cast<std::int32_t>(joined());
      break;
    case RegisterType::float32:
      raw = std::bit_cast<float>(joined());
      break;
  }
  return raw * point.format.scale + point.format.offset;
}

// A well-formed answer to the request: its function code, two bytes a
// register, the registers asked for and nothing after them.
bool well_formed(const Exchange& exchange) {
  return exchange.header_as_asked && exchange.pdu.size() == 2 + 2u * exchange.count &&
         static_cast<std::uint8_t>(exchange.pdu[0]) == exchange.function &&
         static_cast<std::uint8_t>(exchange.pdu[1]) == 2 * exchange.count;
}

class Listener {
 public:
  Listener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    expect(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(socket_, 4) == 0 &&
               ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
           "the fake meter cannot listen");
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }
  // The reader's connection, or -1 when none comes within a second.
  int accept() const {
    pollfd waiting{socket_, POLLIN, 0};
    if (::poll(&waiting, 1, 1000) != 1) return -1;
    return ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Listener listener;
  Input input{data, size};
  const int flags = input.byte();
  ModbusTcpSource meter;
  meter.host = "127.0.0.1";
  meter.port = listener.port();
  meter.unit = kUnit;
  meter.timeout_ms = kTimeoutMs;
  const int points = 1 + input.byte() % static_cast<int>(kQuantityCount);
  std::array<int, 2> next_address = {0, 0};  // per table
  for (int k = 0; k < points; ++k) {
    const std::uint8_t shape = input.byte(), gap = input.byte(), scaling = input.byte();
    RegisterPoint point;
    point.quantity = static_cast<Quantity>(k);
    point.format.type = static_cast<RegisterType>(shape % 5);
    point.format.word_order = (shape / 5) % 2 ? WordOrder::little : WordOrder::big;
    point.table = (shape / 10) % 2 ? RegisterTable::input : RegisterTable::holding;
    point.format.scale = kScales[scaling % 8];
    point.format.offset = kOffsets[(scaling / 8) % 8];
    int& address = next_address[point.table == RegisterTable::input ? 1 : 0];
    point.address = address + gap % 4;
    address = point.address + register_count(point.format.type);
    meter.points.push_back(point);
  }
  const std::vector<ReadRequest> reads = plan_reads(meter.points);

  std::vector<Exchange> exchanges;
  std::thread fake_meter([&] {
    const int socket = listener.accept();
    if (socket < 0) return;
    exchanges = serve(socket, flags, input);
    // Until the reader has let go: it may still read what was sent.
    char rest[256];
    while (::recv(socket, rest, sizeof rest, 0) > 0) {
    }
    ::close(socket);
  });
  PollResult result;
  {
    ModbusReader reader(meter);
    result = reader.poll();
  }
  fake_meter.join();

  for (const Exchange& exchange : exchanges) {
    expect(exchange.function == 3 || exchange.function == 4, "a function code other than 3 or 4");
  }
  // An answer with bytes after its frame ends the poll: they would be read as
  // the next answer.
  for (std::size_t r = 0; r + 1 < exchanges.size(); ++r) {
    expect(!exchanges[r].trailing, "a read sent after an answer longer than its frame");
  }
  if (!exchanges.empty() && exchanges.back().trailing) {
    expect(result.outcome != PollOutcome::sample && result.outcome != PollOutcome::exception &&
               result.outcome != PollOutcome::bad_value,
           "an answer longer than its frame taken");
  }
  if (result.outcome == PollOutcome::exception) {
    expect(!exchanges.empty() && !exchanges.back().pdu.empty() &&
               (static_cast<std::uint8_t>(exchanges.back().pdu[0]) & 0x80),
           "an exception without an exception answer");
  }
  if (result.outcome != PollOutcome::sample) return 0;
  expect(exchanges.size() == reads.size(), "a sample from fewer answers than reads");
  for (std::size_t r = 0; r < reads.size(); ++r) {
    const Exchange& exchange = exchanges[r];
    expect(exchange.function == (reads[r].table == RegisterTable::holding ? 3 : 4) &&
               exchange.address == reads[r].address && exchange.count == reads[r].count,
           "a read other than the planned one");
    expect(well_formed(exchange), "a sample from an answer that is not the one asked for");
    for (const RegisterPoint* point : reads[r].points) {
      std::array<std::uint16_t, 2> words{};
      for (int w = 0; w < register_count(point->format.type); ++w) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(exchange.pdu.data()) + 2 +
                            2 * (point->address - reads[r].address + w);
        words[static_cast<std::size_t>(w)] = static_cast<std::uint16_t>(get16(bytes));
      }
      const double expected = reference_value(*point, words.data());
      const auto value = result.values[static_cast<std::size_t>(point->quantity)];
      expect(value.has_value(), "a point missing from the sample");
      expect(*value == expected, "a value other than its words give");
      const QuantityInfo& what = info(point->quantity);
      expect(std::isfinite(*value) && *value >= what.physical_min && *value <= what.physical_max,
             "an impossible value in a sample");
    }
  }
  return 0;
}
