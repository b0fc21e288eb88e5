/**
 * @file reader.hpp
 * @brief The C++ face of the command API: links that own their handles, commands with typed
 *        results, errors as exceptions or std::error_code.
 *
 * Header-only, C++17, over the exported functions of quennet.h and nothing else: a program
 * built against it links the same library and imports the same functions as a C program.
 *
 * @code
 * quennet::reader reader(quennet::tcp_link::connect("127.0.0.1"));
 * const quennet::firmware_version version = reader.version();
 * const quennet::mac_address mac = reader.mac();
 * @endcode
 *
 * Every member that talks to the reader comes twice: one throws quennet::error when the
 * library reports a failure, the other takes a std::error_code& last, as the standard
 * library's own I/O does, sets it (clearing it on success) and returns a value-initialised
 * result after a failure. The commands allocate nothing on the heap on their way to a
 * fixed-size result; only the results whose size the reply decides (frequency points, tag data,
 * tag records) come in a std::vector. An error's text may allocate.
 *
 * A link and the reader over it are used by one thread at a time, as the C functions require.
 */
#ifndef QUENNET_READER_HPP
#define QUENNET_READER_HPP

#include <quennet/quennet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

/** The library's C++ face. */
namespace quennet {

/** @defgroup cpp_errors Errors (C++)
 * What a failing call of the C++ face reports: a library result as a std::error_code, and the
 * exception that carries it with the step that failed.
 * @{ */

/** @cond internal */
namespace detail {

class result_category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "quennet"; }
  std::string message(int result) const override { return Quennet_ResultText(result); }
};

}  // namespace detail
/** @endcond */

/**
 * The category of the library's results: name() is "quennet", message() the result's text
 * from Quennet_ResultText().
 * @return The one category object of this program (of each module, on Windows).
 */
inline const std::error_category& category() noexcept {
  static const detail::result_category instance;
  return instance;
}

/**
 * A library result as an error code.
 * @param result  A result of a C function: QUENNET_OK or a QUENNET_ERR_* code.
 * @return {result, category()}; QUENNET_OK gives an error code that tests false.
 */
inline std::error_code make_error_code(int result) noexcept { return {result, category()}; }

/**
 * What a write of several frames got through before it stopped. The reader takes its
 * parameter memory one byte per exchange, so a write of the MAC address or the destination
 * that fails part way leaves the first bytes new and the rest as they were, with one byte in
 * doubt between them.
 */
struct write_progress {
  /** The bytes the write meant to send; 0 when no multi-frame write was under way. */
  std::size_t total = 0;
  /** The bytes the reader confirmed, counted from the first. */
  std::size_t confirmed = 0;
  /** True when the byte after the confirmed ones went out and its answer failed: whether the
   *  reader took it is unknown. False when the write completed or the failing exchange sent
   *  nothing (a bad argument or no link). */
  bool unconfirmed = false;
};

/**
 * The exception every throwing member throws. code() is the library's result in category(),
 * or std::errc::io_error for a serial port that would not close; what() reads
 * "<step> failed (<function>): <text of the result>".
 */
class error : public std::system_error {
 public:
  /**
   * @param code      The failure.
   * @param step      What was being done, as a user reads it ("MAC read", "TCP connect"); a
   *                  text of static storage, kept as a pointer.
   * @param function  The C function that reported it ("Parameter_GetReader"); static too.
   * @param progress  What a multi-frame write got through; all zero for any other step.
   */
  error(std::error_code code, const char* step, const char* function, write_progress progress = {})
      : std::system_error(code, std::string(step) + " failed (" + function + ")"),
        step_(step),
        function_(function),
        progress_(progress) {}

  /** @return The step that failed, such as "MAC read", "network block write", "version read". */
  const char* step() const noexcept { return step_; }
  /** @return The C function that reported the failure, such as "Parameter_GetReader". */
  const char* function() const noexcept { return function_; }
  /** @return What the write got through; total is 0 unless a multi-frame write stopped. */
  const write_progress& progress() const noexcept { return progress_; }

 private:
  const char* step_;
  const char* function_;
  write_progress progress_;
};

/** @} */

/** @cond internal */
namespace detail {

// Where a result came from: the words of an error.
struct call_site {
  const char* step;
  const char* function;
};

inline void raise_if_failed(int result, const call_site& site, const write_progress& progress = {}) {
  if (result != QUENNET_OK) throw error(make_error_code(result), site.step, site.function, progress);
}

inline void raise_if_failed(const std::error_code& code, const call_site& site) {
  if (code) throw error(code, site.step, site.function);
}

// A handle that an open function left behind: 0 and QUENNET_INVALID_HANDLE hold nothing.
inline bool holds_handle(QuennetHandle handle) noexcept { return handle != 0 && handle != QUENNET_INVALID_HANDLE; }

inline constexpr call_site tcp_connect{"TCP connect", "Socket_ConnectSocket"};
inline constexpr call_site tcp_close{"TCP close", "Socket_CloseSocket"};
inline constexpr call_site serial_open{"serial open", "Serial_OpenSeries"};
inline constexpr call_site serial_close{"serial close", "Serial_CloseSeries"};

}  // namespace detail
/** @endcond */

/** @defgroup cpp_links Links (C++)
 * A link object owns its handle: it closes it when destroyed, moves, and never copies.
 * quennet::link holds either kind.
 * @{ */

/** A TCP connection to a reader. */
class tcp_link {
 public:
  /** A link that is not open. */
  tcp_link() noexcept = default;

  /**
   * Connects to a reader (Socket_ConnectSocket).
   * @param ip    The reader's IPv4 address in dotted-decimal text; names are never resolved.
   * @param port  The reader's TCP port.
   * @return The open link.
   * @throws error  Step "TCP connect" when the connection does not complete; the socket the
   *                attempt created is closed.
   */
  static tcp_link connect(const std::string& ip, int port = 100) {
    std::error_code code;
    tcp_link opened = connect(ip, port, code);
    detail::raise_if_failed(code, detail::tcp_connect);
    return opened;
  }

  /**
   * Connects to a reader, reporting a failure in @p ec.
   * @param ip    The reader's IPv4 address in dotted-decimal text.
   * @param port  The reader's TCP port.
   * @param ec    Cleared when connected, else the library's result.
   * @return The open link, or a link that is not open after a failure (whose socket is closed).
   */
  static tcp_link connect(const std::string& ip, int port, std::error_code& ec) noexcept {
    QuennetHandle socket = 0;
    const int result = Socket_ConnectSocket(&socket, ip.c_str(), port);
    ec = make_error_code(result);
    if (result == QUENNET_OK) return adopt(socket);
    if (detail::holds_handle(socket)) Socket_CloseSocket(socket);
    return {};
  }

  /**
   * Takes ownership of a socket opened elsewhere (by Socket_ConnectSocket).
   * @param socket  The socket; 0 gives a link that is not open.
   * @return The link that now owns it.
   */
  static tcp_link adopt(QuennetHandle socket) noexcept {
    tcp_link adopted;
    adopted.socket_ = socket;
    return adopted;
  }

  /** Takes over @p other's socket; @p other is left not open.
   *  @param other  The link to move from. */
  tcp_link(tcp_link&& other) noexcept : socket_(other.release()) {}
  /** Closes this link's socket (ignoring the result) and takes over @p other's.
   *  @param other  The link to move from.
   *  @return This link. */
  tcp_link& operator=(tcp_link&& other) noexcept {
    if (this != &other) {
      std::error_code ignored;
      close(ignored);
      socket_ = other.release();
    }
    return *this;
  }
  tcp_link(const tcp_link&) = delete;
  tcp_link& operator=(const tcp_link&) = delete;
  /** Closes the socket, ignoring the result. */
  ~tcp_link() {
    std::error_code ignored;
    close(ignored);
  }

  /** @return True while the link holds a socket. */
  bool is_open() const noexcept { return socket_ != 0; }
  /** @return The socket, for the C functions; 0 when not open. The link still owns it. */
  QuennetHandle native_handle() const noexcept { return socket_; }
  /** Gives the socket up: the caller closes it with Socket_CloseSocket.
   *  @return The socket, 0 when not open. */
  QuennetHandle release() noexcept { return std::exchange(socket_, 0); }

  /** Closes the socket (Socket_CloseSocket). A link that is not open is left as it is.
   *  @throws error  Step "TCP close" when the library reports a failure. */
  void close() {
    std::error_code code;
    close(code);
    detail::raise_if_failed(code, detail::tcp_close);
  }
  /** Closes the socket, reporting a failure in @p ec; the link is not open afterwards.
   *  @param ec  Cleared on success or when the link was not open. */
  void close(std::error_code& ec) noexcept {
    ec.clear();
    if (is_open()) ec = make_error_code(Socket_CloseSocket(release()));
  }

 private:
  QuennetHandle socket_ = 0;
};

/** A serial port leading to a reader. */
class serial_link {
 public:
  /** A link that is not open. */
  serial_link() noexcept = default;

  /**
   * Opens and configures a serial port (Serial_OpenSeries).
   * @param port  A device path such as "/dev/ttyUSB0", or a name "COMn".
   * @param baud  The baud rate in bits per second.
   * @return The open link.
   * @throws error  Step "serial open" when the port cannot be opened or configured; a port
   *                that opened is closed again.
   */
  static serial_link open(const std::string& port, int baud = 115200) {
    std::error_code code;
    serial_link opened = open(port, baud, code);
    detail::raise_if_failed(code, detail::serial_open);
    return opened;
  }

  /**
   * Opens and configures a serial port, reporting a failure in @p ec.
   * @param port  A device path or a name "COMn".
   * @param baud  The baud rate in bits per second.
   * @param ec    Cleared when open, else the library's result.
   * @return The open link, or a link that is not open after a failure (whose port is closed).
   */
  static serial_link open(const std::string& port, int baud, std::error_code& ec) noexcept {
    QuennetHandle handle = 0;
    const int result = Serial_OpenSeries(&handle, port.c_str(), baud);
    ec = make_error_code(result);
    if (result == QUENNET_OK) return adopt(handle);
    if (detail::holds_handle(handle)) Serial_CloseSeries(handle);
    return {};
  }

  /**
   * Takes ownership of a serial handle opened elsewhere (by Serial_OpenSeries).
   * @param handle  The handle; 0 gives a link that is not open.
   * @return The link that now owns it.
   */
  static serial_link adopt(QuennetHandle handle) noexcept {
    serial_link adopted;
    adopted.handle_ = handle;
    return adopted;
  }

  /** Takes over @p other's handle; @p other is left not open.
   *  @param other  The link to move from. */
  serial_link(serial_link&& other) noexcept : handle_(other.release()) {}
  /** Closes this link's port (ignoring the result) and takes over @p other's.
   *  @param other  The link to move from.
   *  @return This link. */
  serial_link& operator=(serial_link&& other) noexcept {
    if (this != &other) {
      std::error_code ignored;
      close(ignored);
      handle_ = other.release();
    }
    return *this;
  }
  serial_link(const serial_link&) = delete;
  serial_link& operator=(const serial_link&) = delete;
  /** Closes the port, ignoring the result. */
  ~serial_link() {
    std::error_code ignored;
    close(ignored);
  }

  /** @return True while the link holds a handle. */
  bool is_open() const noexcept { return handle_ != 0; }
  /** @return The handle, for the C functions; 0 when not open. The link still owns it. */
  QuennetHandle native_handle() const noexcept { return handle_; }
  /** Gives the handle up: the caller closes it with Serial_CloseSeries.
   *  @return The handle, 0 when not open. */
  QuennetHandle release() noexcept { return std::exchange(handle_, 0); }

  /** Closes the port (Serial_CloseSeries). A link that is not open is left as it is.
   *  @throws error  Step "serial close" when closing failed: code() is std::errc::io_error
   *                 (the library's close reports failure as 0, no result code). */
  void close() {
    std::error_code code;
    close(code);
    detail::raise_if_failed(code, detail::serial_close);
  }
  /** Closes the port, reporting a failure in @p ec; the link is not open afterwards either way.
   *  @param ec  Cleared on success or when the link was not open; std::errc::io_error when the
   *             port did not close; the library's result for any other failure. */
  void close(std::error_code& ec) noexcept {
    ec.clear();
    if (!is_open()) return;
    const int result = Serial_CloseSeries(release());
    if (result == 0) {
      ec = std::make_error_code(std::errc::io_error);
    } else if (result != QUENNET_SERIAL_CLOSED) {
      ec = make_error_code(result);
    }
  }

 private:
  QuennetHandle handle_ = 0;
};

/**
 * A link of either kind: the one way to say "TCP or serial". It owns the handle moved in and
 * gives the commands the two handles they take, one of them 0.
 */
class link {
 public:
  /** A link that is not open. */
  link() noexcept = default;
  /** Takes over a TCP link.
   *  @param tcp  The link; left not open. */
  link(tcp_link tcp) noexcept : socket_(tcp.release()) {}  // NOLINT(google-explicit-constructor)
  /** Takes over a serial link.
   *  @param serial  The link; left not open. */
  link(serial_link serial) noexcept : serial_(serial.release()) {}  // NOLINT(google-explicit-constructor)

  /** Takes over @p other's handle; @p other is left not open.
   *  @param other  The link to move from. */
  link(link&& other) noexcept : serial_(std::exchange(other.serial_, 0)), socket_(std::exchange(other.socket_, 0)) {}
  /** Closes this link (ignoring the result) and takes over @p other's handle.
   *  @param other  The link to move from.
   *  @return This link. */
  link& operator=(link&& other) noexcept {
    if (this != &other) {
      std::error_code ignored;
      close(ignored);
      serial_ = std::exchange(other.serial_, 0);
      socket_ = std::exchange(other.socket_, 0);
    }
    return *this;
  }
  link(const link&) = delete;
  link& operator=(const link&) = delete;
  /** Closes the link, ignoring the result. */
  ~link() {
    std::error_code ignored;
    close(ignored);
  }

  /** @return True while the link holds a handle of either kind. */
  bool is_open() const noexcept { return serial_ != 0 || socket_ != 0; }
  /** @return True when the link is a serial port. */
  bool is_serial() const noexcept { return serial_ != 0; }
  /** @return The serial handle, 0 unless the link is a serial port (the link still owns it). */
  QuennetHandle serial_handle() const noexcept { return serial_; }
  /** @return The socket, 0 unless the link is a TCP connection (the link still owns it). */
  QuennetHandle socket_handle() const noexcept { return socket_; }

  /**
   * One raw exchange (Serial_SendAndRecv or Socket_SendAndRecv): fills the frame's checksum,
   * sends it and gathers the reply into @p reply.
   * @param frame  The command frame, @p size bytes, last byte 0; its checksum is written.
   * @param reply  The caller's reply buffer of 1024 bytes.
   * @param size   The frame's length, at least 5.
   * @return The library's result, as the C function returns it; QUENNET_ERR_LINK_CHOICE when
   *         the link is not open (nothing is sent).
   */
  int exchange(unsigned char* frame, unsigned char* reply, int size) noexcept {
    if (serial_ != 0) return Serial_SendAndRecv(serial_, frame, reply, size);
    if (socket_ != 0) return Socket_SendAndRecv(socket_, frame, reply, size);
    return QUENNET_ERR_LINK_CHOICE;
  }

  /** Closes the link. A link that is not open is left as it is.
   *  @throws error  Step "TCP close" or "serial close", as tcp_link::close and
   *                 serial_link::close report. */
  void close() {
    const bool serial = is_serial();
    std::error_code code;
    close(code);
    detail::raise_if_failed(code, serial ? detail::serial_close : detail::tcp_close);
  }
  /** Closes the link, reporting a failure in @p ec as tcp_link::close and serial_link::close
   *  do; the link is not open afterwards.
   *  @param ec  Cleared on success or when the link was not open. */
  void close(std::error_code& ec) noexcept {
    if (serial_ != 0) {
      serial_link::adopt(std::exchange(serial_, 0)).close(ec);
    } else {
      tcp_link::adopt(std::exchange(socket_, 0)).close(ec);
    }
  }

 private:
  QuennetHandle serial_ = 0;
  QuennetHandle socket_ = 0;
};

/** @} */

/** @defgroup cpp_reader The reader (C++)
 * Every command of quennet.h as a member of quennet::reader, with the types it reads and
 * writes.
 * @{ */

/** The address that every reader answers: the reply of whichever reader answers is taken. */
inline constexpr int broadcast_address = 255;

/** The reader's firmware version. */
struct firmware_version {
  unsigned char major = 0; /**< The major version. */
  unsigned char minor = 0; /**< The minor version. */
};

/** A MAC address, first byte first. */
using mac_address = std::array<unsigned char, QUENNET_PARAM_MAC_SIZE>;
/** An IPv4 address, the first number of the dotted form first. */
using ipv4_address = std::array<unsigned char, QUENNET_IPV4_SIZE>;

/** The reader's network settings block. */
struct network_block {
  ipv4_address ip{};                                         /**< The reader's IP address. */
  ipv4_address mask{};                                       /**< The subnet mask. */
  ipv4_address gateway{};                                    /**< The gateway. */
  std::array<unsigned char, QUENNET_VALUE16_SIZE> value16{}; /**< The 16-bit value, most significant byte first. */
};

/**
 * The destination: where the reader sends to. Parameter memory holds the 4 address bytes and
 * then the port least significant byte first; @ref port here is the port's number, whatever
 * the byte order of the machine.
 */
struct destination {
  ipv4_address ip{};      /**< The destination's IP address. */
  std::uint16_t port = 0; /**< The destination's port number. */
};

/** The four RF power bytes. */
using rf_power_levels = std::array<unsigned char, 4>;

/** The frequency points list. */
struct frequency_points {
  /** The points, one per entry (only the low byte of each travels). */
  std::vector<int> points;
  /** The one-point form: the reply's count byte was 0 (and @ref points holds its one point);
   *  writing sends count 0 and points[0]. */
  bool one_point_form = false;
};

/** The antenna setting as it is read back. */
struct antenna_setting {
  int antenna = 0; /**< The antenna byte. */
  int extra = 0;   /**< The reply's second data byte. */
};

/** The reader's clock: seven bytes whose meaning is the reader's, in their order. */
using reader_clock = std::array<unsigned char, 7>;

/** The four access bytes of a tag command. */
using access_bytes = std::array<unsigned char, 4>;
/** The five result bytes a tag command's reply starts with. */
using tag_result = std::array<unsigned char, 5>;
/** One tag record of the tag data. */
using tag_record = std::array<unsigned char, QUENNET_TAG_RECORD_SIZE>;

/** What a tag memory read returns. */
struct tag_read_result {
  tag_result head{};               /**< The reply's five result bytes. */
  std::vector<unsigned char> data; /**< The bytes read. */
};

/**
 * A reader at one address over a link the reader object owns. Each member runs one command of
 * quennet.h (the multi-frame reads and writes: one exchange per byte) and comes in a throwing
 * form and a form taking std::error_code& last.
 */
class reader {
 private:
  // ---- How each command runs (its public forms are below) ---------------------------------

  using call_site = detail::call_site;
  static constexpr call_site mac_read{"MAC read", "Parameter_GetReader"};
  static constexpr call_site mac_write{"MAC write", "Parameter_SetReader"};
  static constexpr call_site destination_read{"destination read", "Parameter_GetReader"};
  static constexpr call_site destination_write{"destination write", "Parameter_SetReader"};
  static constexpr call_site parameter_read{"parameter read", "Parameter_GetReader"};
  static constexpr call_site parameter_write{"parameter write", "Parameter_SetReader"};

  QuennetHandle h() const noexcept { return link_.serial_handle(); }
  QuennetHandle s() const noexcept { return link_.socket_handle(); }

  static void run(int result, const call_site& site) { detail::raise_if_failed(result, site); }

  // A read: `read` fills a value and returns the library's result; a failure throws.
  template <typename T, typename Read>
  static T get(Read read, const call_site& site) {
    T value{};
    detail::raise_if_failed(read(value), site);
    return value;
  }
  // A read whose failure goes to `ec`, leaving the result value-initialised.
  template <typename T, typename Read>
  static T get(Read read, std::error_code& ec) {
    T value{};
    const int result = read(value);
    ec = make_error_code(result);
    if (result != QUENNET_OK) return T{};
    return value;
  }

  template <std::size_t N>
  std::array<unsigned char, N> parameters(int first, const call_site& site) {
    std::error_code code;
    const auto bytes = parameters<N>(first, code);
    detail::raise_if_failed(code.value(), site);
    return bytes;
  }

  // One exchange per byte, recording what went through.
  int write_bytes(int first, const unsigned char* data, std::size_t count, write_progress& progress) noexcept {
    progress = {count, 0, false};
    if (count == 0 || count > 255 || data == nullptr) return QUENNET_ERR_ARGUMENT;
    for (; progress.confirmed < count; ++progress.confirmed) {
      const int at = (first + static_cast<int>(progress.confirmed)) & 0xFF;
      const int result = Parameter_SetReader(h(), s(), at, 1, data + progress.confirmed, address_);
      if (result != QUENNET_OK) {
        progress.unconfirmed = result != QUENNET_ERR_LINK_CHOICE && result != QUENNET_ERR_ARGUMENT;
        return result;
      }
    }
    return QUENNET_OK;
  }
  void write_parameters(int first, const unsigned char* data, std::size_t count, const call_site& site) {
    write_progress progress;
    const int result = write_bytes(first, data, count, progress);
    detail::raise_if_failed(result, site, progress);
  }

  static destination to_destination(const std::array<unsigned char, QUENNET_PARAM_DESTINATION_SIZE>& bytes) noexcept {
    return {{bytes[0], bytes[1], bytes[2], bytes[3]}, static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8)};
  }
  static std::array<unsigned char, QUENNET_PARAM_DESTINATION_SIZE> destination_bytes(const destination& to) noexcept {
    return {to.ip[0],
            to.ip[1],
            to.ip[2],
            to.ip[3],
            static_cast<unsigned char>(to.port & 0xFF),
            static_cast<unsigned char>(to.port >> 8)};
  }

  auto read_version() noexcept {
    return [this](firmware_version& v) { return Config_GetLocatorVersion(h(), s(), &v.major, &v.minor, address_); };
  }
  auto read_network() noexcept {
    return [this](network_block& b) {
      return Config_GetIntrnetAccess(h(), s(), b.ip.data(), b.mask.data(), b.gateway.data(), b.value16.data(),
                                     address_);
    };
  }
  int write_network(const network_block& b) noexcept {
    return Config_SetIntrnetAccess(h(), s(), b.ip.data(), b.mask.data(), b.gateway.data(), b.value16.data(), address_);
  }
  auto read_rf_power() noexcept {
    return [this](rf_power_levels& power) { return Config_GetRfPower(h(), s(), power.data(), address_); };
  }
  auto read_frequencies() {
    return [this](frequency_points& list) {
      std::array<int, 255> points{};
      int count = 0;
      const int result = Config_GetFreqPoint(h(), s(), &count, points.data(), address_);
      if (result != QUENNET_OK) return result;
      list.one_point_form = count == 0;
      list.points.assign(points.begin(), points.begin() + (count == 0 ? 1 : count));
      return result;
    };
  }
  int write_frequencies(const frequency_points& list) noexcept {
    if (list.one_point_form) {
      if (list.points.empty()) return QUENNET_ERR_ARGUMENT;
      return Config_SetFreqPoint(h(), s(), 0, list.points.data(), address_);
    }
    if (list.points.empty() || list.points.size() > QUENNET_MAX_SET_FREQ_POINTS) return QUENNET_ERR_ARGUMENT;
    return Config_SetFreqPoint(h(), s(), static_cast<int>(list.points.size()), list.points.data(), address_);
  }
  auto read_antenna() noexcept {
    return [this](antenna_setting& a) { return Config_GetAntenna(h(), s(), &a.antenna, &a.extra, address_); };
  }
  auto read_tag_mode() noexcept {
    return [this](unsigned char& mode) { return Config_GetSingleFastTagMode(h(), s(), &mode, address_); };
  }
  auto read_sensitivity() noexcept {
    return [this](int& value) { return Activty_GetSensitivity(h(), s(), &value, address_); };
  }
  auto read_in_port(int port) noexcept {
    return [this, port](unsigned char& value) { return Config_GetInPort(h(), s(), port, &value, address_); };
  }
  auto read_clock() noexcept {
    return [this](reader_clock& bytes) {
      ReaderTime time(0, 0, 0, 0, 0, 0, 0);
      const int result = Config_GetReaderTime(h(), s(), &time, address_);
      bytes = {time.first, time.second, time.third, time.fourth, time.fifth, time.sixth, time.seventh};
      return result;
    };
  }
  int write_clock(const reader_clock& b) noexcept {
    return Config_SetReaderTime(h(), s(), ReaderTime(b[0], b[1], b[2], b[3], b[4], b[5], b[6]), address_);
  }
  auto run_tag_control(const access_bytes& access, int code) noexcept {
    return [this, &access, code](tag_result& head) {
      return Activty_TagControl(h(), s(), access.data(), code, head.data(), address_);
    };
  }
  auto run_tag_read(const access_bytes& access, int address, int length) {
    return [this, &access, address, length](tag_read_result& read) {
      if (length < 0 || length > 255) return QUENNET_ERR_ARGUMENT;
      std::array<unsigned char, 5 + 255> reply{};
      const int result = Activty_TagRead(h(), s(), access.data(), address, length, reply.data(), address_);
      if (result != QUENNET_OK) return result;
      std::copy(reply.begin(), reply.begin() + 5, read.head.begin());
      read.data.assign(reply.begin() + 5, reply.begin() + 5 + length);
      return result;
    };
  }
  auto run_tag_write(const access_bytes& access, int address, const unsigned char* data, std::size_t count) noexcept {
    return [this, &access, address, data, count](tag_result& head) {
      if (count > QUENNET_MAX_TAG_WRITE) return QUENNET_ERR_ARGUMENT;
      return Activty_TagWrite(h(), s(), access.data(), address, static_cast<int>(count), data, head.data(), address_);
    };
  }
  auto read_tag_records() {
    return [this](std::vector<tag_record>& records) {
      std::array<unsigned char, 255 * QUENNET_TAG_RECORD_SIZE> bytes{};
      int count = 0;
      const int result = Activty_GetTagData(h(), s(), bytes.data(), &count, address_);
      if (result != QUENNET_OK) return result;
      records.resize(static_cast<std::size_t>(count));
      for (std::size_t at = 0; at < records.size(); ++at)
        std::copy(bytes.begin() + at * QUENNET_TAG_RECORD_SIZE, bytes.begin() + (at + 1) * QUENNET_TAG_RECORD_SIZE,
                  records[at].begin());
      return result;
    };
  }
  auto read_status() noexcept {
    return [this](unsigned char& value) { return Activty_GetReaderStatus(h(), s(), &value, address_); };
  }

 public:
  /**
   * @param l        The link, moved in.
   * @param address  The reader's address; broadcast_address takes any reader's reply.
   */
  explicit reader(link l, int address = broadcast_address) noexcept : link_(std::move(l)), address_(address) {}

  /** @return The link the commands run on. */
  quennet::link& connection() noexcept { return link_; }
  /** @return The link the commands run on. */
  const quennet::link& connection() const noexcept { return link_; }
  /** @return The reader's address the commands carry. */
  int address() const noexcept { return address_; }
  /** @param address  The reader's address for the commands from now on. */
  void set_address(int address) noexcept { address_ = address; }

  // ---- Reader management -------------------------------------------------------------------

  /** Reads the firmware version (Config_GetLocatorVersion).
   *  @return The version. @throws error  Step "version read". */
  firmware_version version() {
    return get<firmware_version>(read_version(), {"version read", "Config_GetLocatorVersion"});
  }
  /** Reads the firmware version. @param ec  The result. @return The version, zero on failure. */
  firmware_version version(std::error_code& ec) noexcept { return get<firmware_version>(read_version(), ec); }

  /** Makes the reader reset (Config_ResetReader). @throws error  Step "reset". */
  void reset() { run(Config_ResetReader(h(), s(), address_), {"reset", "Config_ResetReader"}); }
  /** Makes the reader reset. @param ec  The result. */
  void reset(std::error_code& ec) noexcept { ec = make_error_code(Config_ResetReader(h(), s(), address_)); }

  /** Sends a baud-rate code; the link itself is not touched (Config_SetReaderBaud).
   *  @param baud_code  The reader's code for the new rate. @throws error  Step "baud rate write". */
  void set_baud(int baud_code) {
    run(Config_SetReaderBaud(h(), s(), baud_code, address_), {"baud rate write", "Config_SetReaderBaud"});
  }
  /** Sends a baud-rate code. @param baud_code  The code. @param ec  The result. */
  void set_baud(int baud_code, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetReaderBaud(h(), s(), baud_code, address_));
  }

  /** Asks the reader's error state (ErrorQuery): returns when it answered with status 0.
   *  @throws error  Step "error query". */
  void error_query() { run(ErrorQuery(h(), s(), address_), {"error query", "ErrorQuery"}); }
  /** Asks the reader's error state. @param ec  The result. */
  void error_query(std::error_code& ec) noexcept { ec = make_error_code(ErrorQuery(h(), s(), address_)); }

  // ---- Network settings and parameter memory -----------------------------------------------

  /** Reads the network settings block (Config_GetIntrnetAccess).
   *  @return The block. @throws error  Step "network block read". */
  network_block network() {
    return get<network_block>(read_network(), {"network block read", "Config_GetIntrnetAccess"});
  }
  /** Reads the network settings block. @param ec  The result. @return The block, zero on failure. */
  network_block network(std::error_code& ec) noexcept { return get<network_block>(read_network(), ec); }

  /** Writes the network settings block in one exchange (Config_SetIntrnetAccess).
   *  @param block  The block. @throws error  Step "network block write". */
  void set_network(const network_block& block) {
    run(write_network(block), {"network block write", "Config_SetIntrnetAccess"});
  }
  /** Writes the network settings block. @param block  The block. @param ec  The result. */
  void set_network(const network_block& block, std::error_code& ec) noexcept {
    ec = make_error_code(write_network(block));
  }

  /** Reads the MAC address from parameter memory, one exchange per byte (Parameter_GetReader).
   *  @return The address. @throws error  Step "MAC read". */
  mac_address mac() { return parameters<QUENNET_PARAM_MAC_SIZE>(QUENNET_PARAM_MAC, mac_read); }
  /** Reads the MAC address. @param ec  The result. @return The address, zero on failure. */
  mac_address mac(std::error_code& ec) noexcept { return parameters<QUENNET_PARAM_MAC_SIZE>(QUENNET_PARAM_MAC, ec); }

  /** Writes the MAC address to parameter memory, one exchange per byte (Parameter_SetReader).
   *  @param mac  The address.
   *  @throws error  Step "MAC write", with the write's progress when it stopped. */
  void set_mac(const mac_address& mac) { write_parameters(QUENNET_PARAM_MAC, mac.data(), mac.size(), mac_write); }
  /** Writes the MAC address. @param mac  The address. @param ec  The result. */
  void set_mac(const mac_address& mac, std::error_code& ec) noexcept {
    write_progress ignored;
    set_mac(mac, ec, ignored);
  }
  /** Writes the MAC address, saying how far it got.
   *  @param mac  The address. @param ec  The result. @param progress  What went through. */
  void set_mac(const mac_address& mac, std::error_code& ec, write_progress& progress) noexcept {
    ec = make_error_code(write_bytes(QUENNET_PARAM_MAC, mac.data(), mac.size(), progress));
  }

  /** Reads the destination from parameter memory, one exchange per byte (Parameter_GetReader).
   *  @return The destination. @throws error  Step "destination read". */
  destination destination_address() {
    return to_destination(parameters<QUENNET_PARAM_DESTINATION_SIZE>(QUENNET_PARAM_DESTINATION, destination_read));
  }
  /** Reads the destination. @param ec  The result. @return The destination, zero on failure. */
  destination destination_address(std::error_code& ec) noexcept {
    const auto bytes = parameters<QUENNET_PARAM_DESTINATION_SIZE>(QUENNET_PARAM_DESTINATION, ec);
    return ec ? destination{} : to_destination(bytes);
  }

  /** Writes the destination to parameter memory, one exchange per byte (Parameter_SetReader).
   *  @param to  The destination.
   *  @throws error  Step "destination write", with the write's progress when it stopped. */
  void set_destination(const destination& to) {
    const auto bytes = destination_bytes(to);
    write_parameters(QUENNET_PARAM_DESTINATION, bytes.data(), bytes.size(), destination_write);
  }
  /** Writes the destination. @param to  The destination. @param ec  The result. */
  void set_destination(const destination& to, std::error_code& ec) noexcept {
    write_progress ignored;
    set_destination(to, ec, ignored);
  }
  /** Writes the destination, saying how far it got.
   *  @param to  The destination. @param ec  The result. @param progress  What went through. */
  void set_destination(const destination& to, std::error_code& ec, write_progress& progress) noexcept {
    const auto bytes = destination_bytes(to);
    ec = make_error_code(write_bytes(QUENNET_PARAM_DESTINATION, bytes.data(), bytes.size(), progress));
  }

  /** Reads @p N bytes of parameter memory from @p first on, one exchange per byte; the address
   *  wraps from 255 to 0 (Parameter_GetReader).
   *  @tparam N  How many bytes, 1 to 255. @param first  The first address.
   *  @return The bytes. @throws error  Step "parameter read". */
  template <std::size_t N>
  std::array<unsigned char, N> parameters(int first) {
    return parameters<N>(first, parameter_read);
  }
  /** Reads @p N bytes of parameter memory. @tparam N  How many bytes. @param first  The first
   *  address. @param ec  The result. @return The bytes, zero on failure. */
  template <std::size_t N>
  std::array<unsigned char, N> parameters(int first, std::error_code& ec) noexcept {
    static_assert(N >= 1 && N <= 255, "parameter memory is read 1 to 255 bytes at a time");
    return get<std::array<unsigned char, N>>(
        [&](std::array<unsigned char, N>& bytes) {
          return Parameter_GetReader(h(), s(), first, static_cast<int>(N), bytes.data(), address_);
        },
        ec);
  }

  /** Writes @p count bytes to parameter memory from @p first on, one exchange per byte; the
   *  address wraps from 255 to 0 (Parameter_SetReader).
   *  @param first  The first address. @param data  The bytes. @param count  How many, 1 to 255.
   *  @throws error  Step "parameter write", with the write's progress when it stopped. */
  void set_parameters(int first, const unsigned char* data, std::size_t count) {
    write_parameters(first, data, count, parameter_write);
  }
  /** Writes bytes to parameter memory, saying how far it got.
   *  @param first  The first address. @param data  The bytes. @param count  How many, 1 to 255.
   *  @param ec  The result (QUENNET_ERR_ARGUMENT for a count outside 1 to 255 or no data).
   *  @param progress  What went through. */
  void set_parameters(int first, const unsigned char* data, std::size_t count, std::error_code& ec,
                      write_progress& progress) noexcept {
    ec = make_error_code(write_bytes(first, data, count, progress));
  }

  // ---- RF settings -------------------------------------------------------------------------

  /** Reads the four RF power bytes (Config_GetRfPower).
   *  @return The bytes. @throws error  Step "RF power read". */
  rf_power_levels rf_power() { return get<rf_power_levels>(read_rf_power(), {"RF power read", "Config_GetRfPower"}); }
  /** Reads the RF power. @param ec  The result. @return The bytes, zero on failure. */
  rf_power_levels rf_power(std::error_code& ec) noexcept { return get<rf_power_levels>(read_rf_power(), ec); }
  /** Writes the four RF power bytes (Config_SetRfPower).
   *  @param power  The bytes. @throws error  Step "RF power write". */
  void set_rf_power(const rf_power_levels& power) {
    run(Config_SetRfPower(h(), s(), power.data(), address_), {"RF power write", "Config_SetRfPower"});
  }
  /** Writes the RF power. @param power  The bytes. @param ec  The result. */
  void set_rf_power(const rf_power_levels& power, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetRfPower(h(), s(), power.data(), address_));
  }

  /** Reads the frequency points (Config_GetFreqPoint).
   *  @return The points. @throws error  Step "frequency points read". */
  frequency_points frequencies() {
    return get<frequency_points>(read_frequencies(), {"frequency points read", "Config_GetFreqPoint"});
  }
  /** Reads the frequency points. @param ec  The result. @return The points, none on failure. */
  frequency_points frequencies(std::error_code& ec) { return get<frequency_points>(read_frequencies(), ec); }
  /** Writes the frequency points (Config_SetFreqPoint): up to QUENNET_MAX_SET_FREQ_POINTS, or
   *  the one-point form. @param list  The points.
   *  @throws error  Step "frequency points write"; QUENNET_ERR_ARGUMENT for too many points
   *                 or a one-point form without its point. */
  void set_frequencies(const frequency_points& list) {
    run(write_frequencies(list), {"frequency points write", "Config_SetFreqPoint"});
  }
  /** Writes the frequency points. @param list  The points. @param ec  The result. */
  void set_frequencies(const frequency_points& list, std::error_code& ec) noexcept {
    ec = make_error_code(write_frequencies(list));
  }

  /** Reads the antenna setting (Config_GetAntenna).
   *  @return The setting. @throws error  Step "antenna read". */
  antenna_setting antenna() { return get<antenna_setting>(read_antenna(), {"antenna read", "Config_GetAntenna"}); }
  /** Reads the antenna setting. @param ec  The result. @return The setting, zero on failure. */
  antenna_setting antenna(std::error_code& ec) noexcept { return get<antenna_setting>(read_antenna(), ec); }
  /** Writes the antenna byte (Config_SetAntenna).
   *  @param antenna  The byte. @throws error  Step "antenna write". */
  void set_antenna(int antenna) {
    run(Config_SetAntenna(h(), s(), antenna, address_), {"antenna write", "Config_SetAntenna"});
  }
  /** Writes the antenna byte. @param antenna  The byte. @param ec  The result. */
  void set_antenna(int antenna, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetAntenna(h(), s(), antenna, address_));
  }

  /** Reads the single/fast tag mode byte (Config_GetSingleFastTagMode).
   *  @return The byte. @throws error  Step "tag mode read". */
  unsigned char tag_mode() {
    return get<unsigned char>(read_tag_mode(), {"tag mode read", "Config_GetSingleFastTagMode"});
  }
  /** Reads the tag mode. @param ec  The result. @return The byte, 0 on failure. */
  unsigned char tag_mode(std::error_code& ec) noexcept { return get<unsigned char>(read_tag_mode(), ec); }
  /** Writes the single/fast tag mode byte (Config_SetSingleFastTagMode).
   *  @param mode  The byte. @throws error  Step "tag mode write". */
  void set_tag_mode(int mode) {
    run(Config_SetSingleFastTagMode(h(), s(), mode, address_), {"tag mode write", "Config_SetSingleFastTagMode"});
  }
  /** Writes the tag mode. @param mode  The byte. @param ec  The result. */
  void set_tag_mode(int mode, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetSingleFastTagMode(h(), s(), mode, address_));
  }

  /** Writes the test mode byte (Config_SetTestMode).
   *  @param mode  The byte. @throws error  Step "test mode write". */
  void set_test_mode(int mode) {
    run(Config_SetTestMode(h(), s(), mode, address_), {"test mode write", "Config_SetTestMode"});
  }
  /** Writes the test mode byte. @param mode  The byte. @param ec  The result. */
  void set_test_mode(int mode, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetTestMode(h(), s(), mode, address_));
  }

  /** Reads the sensitivity byte (Activty_GetSensitivity).
   *  @return The byte. @throws error  Step "sensitivity read". */
  int sensitivity() { return get<int>(read_sensitivity(), {"sensitivity read", "Activty_GetSensitivity"}); }
  /** Reads the sensitivity. @param ec  The result. @return The byte, 0 on failure. */
  int sensitivity(std::error_code& ec) noexcept { return get<int>(read_sensitivity(), ec); }
  /** Writes the sensitivity byte (Activty_SetSensitivity).
   *  @param value  The byte. @throws error  Step "sensitivity write". */
  void set_sensitivity(int value) {
    run(Activty_SetSensitivity(h(), s(), value, address_), {"sensitivity write", "Activty_SetSensitivity"});
  }
  /** Writes the sensitivity. @param value  The byte. @param ec  The result. */
  void set_sensitivity(int value, std::error_code& ec) noexcept {
    ec = make_error_code(Activty_SetSensitivity(h(), s(), value, address_));
  }

  // ---- Ports and clock ---------------------------------------------------------------------

  /** Writes an output port (Config_SetOutPort).
   *  @param port  The port's number. @param value  The value. @throws error  Step "output port write". */
  void set_out_port(int port, int value) {
    run(Config_SetOutPort(h(), s(), port, value, address_), {"output port write", "Config_SetOutPort"});
  }
  /** Writes an output port. @param port  The port. @param value  The value. @param ec  The result. */
  void set_out_port(int port, int value, std::error_code& ec) noexcept {
    ec = make_error_code(Config_SetOutPort(h(), s(), port, value, address_));
  }
  /** Reads an input port (Config_GetInPort).
   *  @param port  The port's number. @return Its value. @throws error  Step "input port read". */
  unsigned char in_port(int port) {
    return get<unsigned char>(read_in_port(port), {"input port read", "Config_GetInPort"});
  }
  /** Reads an input port. @param port  The port. @param ec  The result. @return Its value, 0 on failure. */
  unsigned char in_port(int port, std::error_code& ec) noexcept { return get<unsigned char>(read_in_port(port), ec); }

  /** Reads the reader's clock (Config_GetReaderTime).
   *  @return The clock's seven bytes. @throws error  Step "clock read". */
  reader_clock clock() { return get<reader_clock>(read_clock(), {"clock read", "Config_GetReaderTime"}); }
  /** Reads the clock. @param ec  The result. @return The bytes, zero on failure. */
  reader_clock clock(std::error_code& ec) noexcept { return get<reader_clock>(read_clock(), ec); }
  /** Sets the reader's clock (Config_SetReaderTime).
   *  @param time  The seven bytes. @throws error  Step "clock write". */
  void set_clock(const reader_clock& time) { run(write_clock(time), {"clock write", "Config_SetReaderTime"}); }
  /** Sets the clock. @param time  The bytes. @param ec  The result. */
  void set_clock(const reader_clock& time, std::error_code& ec) noexcept { ec = make_error_code(write_clock(time)); }

  // ---- Tags --------------------------------------------------------------------------------

  /** Starts tag identification (Activty_TagDiscern). @throws error  Step "tag identification". */
  void identify_tags() { run(Activty_TagDiscern(h(), s(), address_), {"tag identification", "Activty_TagDiscern"}); }
  /** Starts tag identification. @param ec  The result. */
  void identify_tags(std::error_code& ec) noexcept { ec = make_error_code(Activty_TagDiscern(h(), s(), address_)); }

  /** Switches the RF field off (Activty_CloseRF). @throws error  Step "RF off". */
  void close_rf() { run(Activty_CloseRF(h(), s(), address_), {"RF off", "Activty_CloseRF"}); }
  /** Switches the RF field off. @param ec  The result. */
  void close_rf(std::error_code& ec) noexcept { ec = make_error_code(Activty_CloseRF(h(), s(), address_)); }

  /** Sends a tag control code (Activty_TagControl).
   *  @param access  The access bytes. @param code  The control code.
   *  @return The reply's result bytes. @throws error  Step "tag control". */
  tag_result tag_control(const access_bytes& access, int code) {
    return get<tag_result>(run_tag_control(access, code), {"tag control", "Activty_TagControl"});
  }
  /** Sends a tag control code. @param access  The access bytes. @param code  The control code.
   *  @param ec  The result. @return The result bytes, zero on failure. */
  tag_result tag_control(const access_bytes& access, int code, std::error_code& ec) noexcept {
    return get<tag_result>(run_tag_control(access, code), ec);
  }

  /** Reads tag memory (Activty_TagRead).
   *  @param access  The access bytes. @param address  The tag memory address.
   *  @param length  How many bytes, 0 to 248 (a reply holds no more).
   *  @return The result bytes and the data. @throws error  Step "tag read". */
  tag_read_result tag_read(const access_bytes& access, int address, int length) {
    return get<tag_read_result>(run_tag_read(access, address, length), {"tag read", "Activty_TagRead"});
  }
  /** Reads tag memory. @param access  The access bytes. @param address  The address.
   *  @param length  How many bytes. @param ec  The result. @return The bytes, none on failure. */
  tag_read_result tag_read(const access_bytes& access, int address, int length, std::error_code& ec) {
    return get<tag_read_result>(run_tag_read(access, address, length), ec);
  }

  /** Writes tag memory (Activty_TagWrite).
   *  @param access  The access bytes. @param address  The tag memory address.
   *  @param data  The bytes. @param count  How many, 0 to QUENNET_MAX_TAG_WRITE.
   *  @return The reply's result bytes. @throws error  Step "tag write". */
  tag_result tag_write(const access_bytes& access, int address, const unsigned char* data, std::size_t count) {
    return get<tag_result>(run_tag_write(access, address, data, count), {"tag write", "Activty_TagWrite"});
  }
  /** Writes tag memory. @param access  The access bytes. @param address  The address.
   *  @param data  The bytes. @param count  How many. @param ec  The result.
   *  @return The result bytes, zero on failure. */
  tag_result tag_write(const access_bytes& access, int address, const unsigned char* data, std::size_t count,
                       std::error_code& ec) noexcept {
    return get<tag_result>(run_tag_write(access, address, data, count), ec);
  }

  /** Fetches the tag records (Activty_GetTagData).
   *  @return The records the reply carries. @throws error  Step "tag data read". */
  std::vector<tag_record> tag_records() {
    return get<std::vector<tag_record>>(read_tag_records(), {"tag data read", "Activty_GetTagData"});
  }
  /** Fetches the tag records. @param ec  The result. @return The records, none on failure. */
  std::vector<tag_record> tag_records(std::error_code& ec) {
    return get<std::vector<tag_record>>(read_tag_records(), ec);
  }

  /** Reads the reader's status byte (Activty_GetReaderStatus).
   *  @return The byte. @throws error  Step "status read". */
  unsigned char status() { return get<unsigned char>(read_status(), {"status read", "Activty_GetReaderStatus"}); }
  /** Reads the status byte. @param ec  The result. @return The byte, 0 on failure. */
  unsigned char status(std::error_code& ec) noexcept { return get<unsigned char>(read_status(), ec); }

 private:
  quennet::link link_;
  int address_;
};

/** @} */

}  // namespace quennet

#endif  // QUENNET_READER_HPP
