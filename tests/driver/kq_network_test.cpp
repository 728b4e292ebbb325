/*
 * Checks the network module over loopback, from sockets up to whole transfers. A connection is
 * made by polling a server address while a client connects; a transfer then wraps it, queues
 * messages and exchanges them in turns, one side sending until its end-of-turn frame hands the
 * turn over. Many tests put a raw socket at the far end and compare bytes with frames built here
 * from the wire format, so an error shared by the module's sender and receiver cannot hide. Others
 * join two module connections. Transfers and raw sockets are registered with the fixture, which
 * releases them before and after uninstalling the module.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_network.h"
#include "kq_profile.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_xarray.h"
#include "kq_testport.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every wait of these tests ends after this many tries or this long.
constexpr int kTries = 5000;
constexpr auto kPatience = std::chrono::seconds(20);

// Takes ints so that values above 127, such as 0xfe, can be listed without a narrowing error.
std::string bytesof(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

// Gives the "address,port" form that the connect functions take.
std::string text(int port)
{
    return "127.0.0.1," + std::to_string(port);
}

// A plain blocking client of the test's own.
int rawconnect(int port)
{
    // Returns -1 with nothing left open when the connect fails, so a caller can test the result
    // without closing anything.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void rawsend(int fd, const std::string &bytes)
{
    size_t done = 0;
    // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error result instead of a SIGPIPE that would end the test program.
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// Up to n bytes, waiting at most a second for each part.
std::string rawreceive(int fd, size_t n)
{
    std::string s;
    char buffer[4096];
    // Stops early on a timeout, a close or an error and returns what came, so a comparison with
    // the expected bytes shows how far the sender got. Asking for at most n - s.size() bytes
    // leaves whatever follows in the socket for the next read.
    while (s.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        ssize_t k = recv(fd, buffer, std::min(sizeof buffer, n - s.size()), 0);
        if (k <= 0)
            break;
        s.append(buffer, static_cast<size_t>(k));
    }
    return s;
}

// Nothing more arrives within a short wait.
bool rawquiet(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A close by the peer also wakes poll, so true means that neither data nor an end arrived in
    // 50 ms.
    return poll(&p, 1, 50) == 0;
}

bool isopen(int fd)
{
    // Asking for the flags of a closed descriptor fails. The number may be given out again, so the
    // answer only means something if nothing was opened in between.
    return fcntl(fd, F_GETFD) != -1;
}

std::string contents(kq_tstream *s)
{
    int n = kq_stream_getsize(s);
    return n > 0 ? std::string(static_cast<const char *>(kq_stream_getbuffer(s)), static_cast<size_t>(n)) : "";
}

kq_tstream *streamof(kq_tnetworktransfert *t, const std::string &bytes)
{
    // The stream has to come from the transfer that will send it, as writes accept only their own.
    // Empty bytes still give a stream, of size 0, which is a different message from one written
    // with a null stream.
    kq_tstream *s = kq_network_transfertallocstream(t);
    if (!bytes.empty())
        std::memcpy(kq_stream_writebuffer(s, static_cast<int>(bytes.size())), bytes.data(), bytes.size());
    return s;
}

std::string be32(uint32_t v)
{
    // Frame fields go out with the high byte first, so 7 becomes 0, 0, 0, 7. The blocking value
    // functions use the opposite order.
    return bytesof({int(v >> 24) & 255, int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255});
}

uint32_t crcof(const std::string &s)
{
    return static_cast<uint32_t>(kq_dsp_getcrc(0, s.data(), static_cast<int>(s.size())));
}

// The cipher step of the frames, written from the wire format: the CRC of
// the bytes appended, then the whole enciphered at the seed.
std::string encipher(std::string s, int cipher, const char *password, int seed)
{
    // The CRC is taken over the plain bytes and enciphered with them, which lets a reader detect a
    // wrong password after deciphering.
    s += be32(crcof(s));
    kq_tstream *st = kq_stream_new();
    std::memcpy(kq_stream_writebuffer(st, static_cast<int>(s.size())), s.data(), s.size());
    // The seed is state of the cipher module, not an argument, so it is set right before each use.
    // Header and data of one message therefore both start at the same seed.
    kq_crypt_setseed(seed);
    kq_stream_crypt(st, cipher, password);
    std::string out = contents(st);
    kq_stream_free(st);
    return out;
}

// Describes one message for frame(). Encryption runs from 0 to 4, each kind changing what is added
// or enciphered. Clearing hasdata stands for a message written with a null stream; with type 4 the
// difference is visible, because an empty but present stream still carries an enciphered CRC.
struct kq_tframe {
    int encryption = 0;
    int type = 0;
    int id = 0;
    std::string data;
    bool hasdata = true;
    const char *password = "";
    int seed = 0;
    int crunch = 0;
    bool badinnercrc = false; // type 4: the inner CRC of the data wrong
};

int cipherof(int encryption)
{
    // Type 2 uses cipher 1, and types 3 and 4 use cipher 2.
    return encryption == 2 ? 1 : 2;
}

// One message as a peer sends it.
std::string frame(const kq_tframe &f)
{
    // The data is finished before the header, because the header holds the size and CRC of the
    // data as sent. With type 4 it is packed first and enciphered second, so four bytes left
    // unpacked travel as eight: the data and its CRC.
    std::string data = f.data;
    if (f.encryption == 4 && f.hasdata) {
        if (f.crunch != 0) {
            kq_tstream *st = kq_stream_new();
            if (!data.empty())
                std::memcpy(kq_stream_writebuffer(st, static_cast<int>(data.size())), data.data(), data.size());
            kq_stream_crunch(st, f.crunch);
            data = contents(st);
            kq_stream_free(st);
        }
        data = encipher(data, 2, f.password, f.seed);
        // Replaces the correctly enciphered data from above. The header CRC is computed later over
        // these altered bytes and so still matches.
        if (f.badinnercrc) {
            // Enciphered again over a wrong CRC, so only the inner check can see it.
            std::string plain = f.data;
            data = plain + be32(crcof(plain) ^ 1u);
            kq_tstream *st = kq_stream_new();
            std::memcpy(kq_stream_writebuffer(st, static_cast<int>(data.size())), data.data(), data.size());
            kq_crypt_setseed(f.seed);
            kq_stream_crypt(st, 2, f.password);
            data = contents(st);
            kq_stream_free(st);
        }
    }
    std::string h = "HEAD" + be32(static_cast<uint32_t>(f.type)) + be32(static_cast<uint32_t>(f.id)) +
                    be32(static_cast<uint32_t>(data.size()));
    // Types 1 and up extend the 16-byte header to 24: the CRC of the data, then a CRC over the 20
    // bytes so far. Empty data has CRC 0.
    if (f.encryption >= 1) {
        h += be32(data.empty() ? 0 : crcof(data));
        h += be32(crcof(h));
    }
    // Enciphering appends another CRC, so the header takes 28 bytes on the wire. The data is not
    // included here; only type 4 enciphers it, separately.
    if (f.encryption >= 2)
        h = encipher(h, cipherof(f.encryption), f.password, f.seed);
    return h + data;
}

std::string publickey(const char *password)
{
    // With types 3 and 4 the reading side holds this derived key, while the writing side uses the
    // password itself.
    char key[kq_network_passwordsize] = "";
    kq_crypt_generatepublickey(password, key, kq_crypt_typeprivatekey);
    return key;
}

// Installs the module around each test and owns what the tests open. Whatever is in transfers or
// rawfds is released by TearDown, so a test that ends such an object itself has to take it out of
// the list first.
class kq_network_loopback : public kq_streamtest {
protected:
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::vector<kq_tnetworktransfert *> transfers;
    std::vector<int> rawfds;

    void SetUp() override
    {
        kq_streamtest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_network_install();
    }
    void TearDown() override
    {
        // Transfers go before the module is uninstalled. The count must then be 0, which catches a
        // transfer that a test made and did not register or delete.
        for (kq_tnetworktransfert *t : transfers)
            kq_network_deletetransfert(t);
        EXPECT_EQ(kq_network_getnbtransfert(), 0);
        kq_network_uninstall();
        for (int fd : rawfds)
            close(fd);
        delete hooks;
        // A test may have changed this global mode, so it is put back for the tests that follow.
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_streamtest::TearDown();
    }
    kq_tnetworktransfert *transfer(int capacity, kq_tnetworkconnection *c, int turn)
    {
        kq_tnetworktransfert *t = kq_network_inserttransfert(capacity);
        transfers.push_back(t);
        kq_network_transfertsethandle(t, c);
        // A turn of 1 lets this side send first, and 0 makes it wait for the peer's end of turn.
        // Two joined transfers need one of each.
        kq_network_transfertsetstreamsyncmode(t, turn);
        return t;
    }
    // The server side of a connection from the given client maker.
    template <typename F> kq_tnetworkconnection *accept(int port, F client)
    {
        std::string address = text(port);
        // The first call opens the listener and returns null as nobody has connected yet. The
        // client has to be started after it, or its connect would be refused.
        EXPECT_EQ(kq_network_serverconnect(address.c_str()), nullptr) << "no client yet";
        client();
        // The server call does not block, so it is repeated at intervals of a millisecond until
        // the client appears or the tries run out.
        for (int k = 0; k < kTries; k++) {
            if (kq_tnetworkconnection *c = kq_network_serverconnect(address.c_str()))
                return c;
            usleep(1000);
        }
        ADD_FAILURE() << "no client came";
        return nullptr;
    }
    // A module connection whose peer is a raw socket of the test.
    kq_tnetworkconnection *rawpeer(int *fd)
    {
        // A free port for each peer keeps connections of one test from being confused with
        // another's.
        int port = kq_testfreeport();
        kq_tnetworkconnection *c = accept(port, [&] { *fd = rawconnect(port); });
        rawfds.push_back(*fd);
        return c;
    }
    // Two module connections joined to each other.
    void modulepair(kq_tnetworkconnection **server, kq_tnetworkconnection **client)
    {
        int port = kq_testfreeport();
        std::string address = text(port);
        *server = accept(port, [&] { *client = kq_network_clientconnect(address.c_str()); });
        // An ASSERT in a helper only leaves the helper, so callers check the server pointer again
        // before they go on.
        ASSERT_NE(*client, nullptr);
    }
    // Frames until done() holds, each running managestream on both sides.
    template <typename F> bool frames(std::initializer_list<kq_tnetworktransfert *> sides, F done)
    {
        // Limited by count and by time, and false means that the condition was not met. The
        // condition is tested after the sides have run and may itself act, for instance by reading
        // delivered streams.
        auto start = Clock::now();
        for (int k = 0; k < kTries && Clock::now() - start < kPatience; k++) {
            for (kq_tnetworktransfert *t : sides)
                kq_network_transfertmanagestream(t);
            if (done())
                return true;
            usleep(200);
        }
        return false;
    }
    bool reported(const std::string &message)
    {
        // Compares whole console lines, so the message has to match exactly after its prefix.
        return std::find(capture.console.begin(), capture.console.end(), "Message: " + message) !=
               capture.console.end();
    }
};

// ---- socket layer ----

TEST_F(kq_network_loopback, every_operation_gives_0_or_null_before_install)
{
    // SetUp has already installed the module, so it is removed for this test and installed again
    // at the end, where TearDown expects it.
    kq_network_uninstall();
    // The old text shows that the address call really empties the buffer and does not merely leave
    // it alone.
    char buffer[512] = "junk";
    kq_tnetworkconnection fake{};
    std::strcpy(fake.address, "127.0.0.1");
    fake.port = 7000;
    EXPECT_EQ(kq_driver_networkisenabled(), 0);
    EXPECT_EQ(kq_driver_networkgetstatus(&fake), 0);
    EXPECT_EQ(kq_driver_networkclientconnect("127.0.0.1,7000"), nullptr);
    EXPECT_EQ(kq_driver_networkserverconnect("127.0.0.1,7000"), nullptr);
    EXPECT_EQ(kq_driver_networkwrite(&fake, "ab", 2), 0);
    EXPECT_EQ(kq_driver_networkread(&fake, buffer, 2), 0);
    kq_driver_networkgetaddress(&fake, buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(kq_network_inserttransfert(8), nullptr);
    EXPECT_EQ(kq_network_getnbtransfert(), 0);
    EXPECT_EQ(kq_network_getdebugmode(), 0);
    EXPECT_EQ(kq_network_writeint(&fake, 1), 0);
    EXPECT_EQ(ptr_tdriver.networkconnections, nullptr);
    kq_network_install();
}

TEST_F(kq_network_loopback, a_server_polled_each_frame_gives_its_client_once_with_one_listener)
{
    int port = kq_testfreeport();
    std::string address = text(port);
    // Polling before any client exists must be harmless; if each call opened a socket, later ones
    // would find the port taken or the listener count would grow.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(kq_network_serverconnect(address.c_str()), nullptr);
    int fd = rawconnect(port);
    ASSERT_GE(fd, 0);
    rawfds.push_back(fd);
    kq_tnetworkconnection *c = nullptr;
    int got = 0;
    // The loop goes on after the client has been handed over, to catch a second delivery of the
    // same connection.
    for (int k = 0; k < 200; k++) {
        kq_tnetworkconnection *n = kq_network_serverconnect(address.c_str());
        if (n != nullptr) {
            c = n;
            got++;
        }
        usleep(1000);
    }
    EXPECT_EQ(got, 1);
    ASSERT_NE(c, nullptr);
    // More than 200 polls of one address have shared this single listener.
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tdriver.networklisteners), 1);
    char buffer[512];
    kq_network_getaddress(c, buffer);
    EXPECT_EQ(std::string(buffer), address) << "peer address, listening port";
    EXPECT_EQ(kq_network_getstatus(c), 1);
}

TEST_F(kq_network_loopback, a_client_address_reads_back_and_breaks_to_minus_one)
{
    int port = kq_testfreeport();
    std::string address = text(port);
    kq_tnetworkconnection *client = nullptr;
    kq_tnetworkconnection *server = accept(port, [&] { client = kq_network_clientconnect(address.c_str()); });
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    char buffer[512];
    kq_network_getaddress(client, buffer);
    EXPECT_EQ(std::string(buffer), address);
    char one = 0;
    // A read of no bytes returns 0 without being taken for a closed peer; the client's status must
    // still be 1 for the loop below to run.
    EXPECT_EQ(kq_network_read(client, &one, 0), 0);
    kq_network_disconnect(server);
    int n = 0;
    // The close takes a moment to arrive, so the client reads until its status drops. None of
    // these reads may produce a byte.
    for (int k = 0; k < kTries && kq_network_getstatus(client) == 1; k++) {
        n += kq_driver_networkread(client, &one, 1);
        usleep(1000);
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(kq_network_getstatus(client), 0);
    kq_network_getaddress(client, buffer);
    // A broken connection keeps its address text but shows -1 in place of the port.
    EXPECT_EQ(std::string(buffer), "127.0.0.1,-1");
    EXPECT_EQ(kq_driver_networkread(client, &one, 1), 0);
}

TEST_F(kq_network_loopback, connects_to_nowhere_and_names_give_null_or_empty)
{
    int port = kq_testfreeport();
    // Nothing listens on this port, so the connect is refused.
    EXPECT_EQ(kq_network_clientconnect(text(port).c_str()), nullptr);
    EXPECT_EQ(kq_network_clientconnect("localhost,80"), nullptr) << "address texts are never resolved";
    // Failed attempts must not stay behind in the list of connections.
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tdriver.networkconnections), 0);
    char buffer[512] = "junk";
    kq_network_getaddressbyname(nullptr, buffer);
    EXPECT_STREQ(buffer, "");
    kq_network_getaddressbyname("127.0.0.1", buffer);
    EXPECT_STREQ(buffer, "127.0.0.1");
    kq_network_getaddress(nullptr, buffer);
    EXPECT_STREQ(buffer, "");
}

TEST_F(kq_network_loopback, uninstall_closes_three_open_sockets)
{
    int fd = -1;
    std::vector<int> sockets;
    for (int k = 0; k < 3; k++) {
        kq_tnetworkconnection *c = rawpeer(&fd);
        ASSERT_NE(c, nullptr);
        // The descriptor numbers are copied out because the connection objects cannot be relied on
        // after uninstalling.
        sockets.push_back(c->socket);
    }
    // The listener's number is taken for the same reason, while its cell still exists.
    int listener = static_cast<kq_tnetworklistener *>(kq_xarray_getcellfirst(ptr_tdriver.networklisteners, 0))->socket;
    for (int s : sockets)
        EXPECT_TRUE(isopen(s));
    kq_network_uninstall();
    for (int s : sockets)
        EXPECT_FALSE(isopen(s)) << s;
    EXPECT_FALSE(isopen(listener));
    EXPECT_EQ(ptr_tdriver.networkinstalled, 0);
    kq_network_install();
}

// ---- blocking values ----

TEST_F(kq_network_loopback, blocking_values_are_little_endian_and_strings_carry_their_terminator)
{
    int fd = -1;
    kq_tnetworkconnection *c = rawpeer(&fd);
    ASSERT_NE(c, nullptr);
    // The values are chosen to show what is kept. A long or a pointer sends its low 32 bits, so
    // 0x1122334455667788 goes out as 88 77 66 55, and an int8 of 0x1ff goes out as ff. Strings
    // send a length that counts the terminator, so "ab" is announced as 3 and takes 7 bytes in
    // all.
    const struct {
        const char *name;
        std::function<int()> send;
        std::string wire;
    } cases[] = {
        {"writeint 1", [&] { return kq_network_writeint(c, 1); }, bytesof({1, 0, 0, 0})},
        {"writelong, low word", [&] { return kq_network_writelong(c, 0x1122334455667788L); }, bytesof({0x88, 0x77, 0x66, 0x55})},
        {"writevoid, low word",
         [&] { return kq_network_writevoid(c, reinterpret_cast<void *>(0x00007fff01020304L)); },
         bytesof({4, 3, 2, 1})},
        {"writefloat", [&] { return kq_network_writefloat(c, 1.0f); }, bytesof({0, 0, 0x80, 0x3f})},
        {"writeint16", [&] { return kq_network_writeint16(c, -2); }, bytesof({0xfe, 0xff})},
        {"writeint8", [&] { return kq_network_writeint8(c, 0x1ff); }, bytesof({0xff})},
        {"writestring empty", [&] { return kq_network_writestring(c, ""); }, bytesof({1, 0, 0, 0, 0})},
        {"writestring ab", [&] { return kq_network_writestring(c, "ab"); }, bytesof({3, 0, 0, 0, 'a', 'b', 0})},
    };
    for (const auto &k : cases) {
        // The return value is the number of bytes on the wire, including a string's four length
        // bytes.
        EXPECT_EQ(k.send(), static_cast<int>(k.wire.size())) << k.name;
        EXPECT_EQ(rawreceive(fd, k.wire.size()), k.wire) << k.name;
    }
    // The counter adds up all eight writes: 31 bytes.
    EXPECT_EQ(ptr_tglobalnetwork->byteswritten, 4 + 4 + 4 + 4 + 2 + 1 + 5 + 7);

    // These 14 bytes feed six reads in a row. Equal bytes are read signed and then unsigned: fe ff
    // gives -2 and then 0xfffe, and 80 gives -128 and then 128.
    rawsend(fd, bytesof({0xfe, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x81, 0xfe, 0xff, 0xfe, 0xff, 0x80, 0x80}));
    int i = 0;
    long l = 0;
    void *v = nullptr;
    EXPECT_EQ(kq_network_readint(c, &i), 4);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(kq_network_readvoid(c, &v), 4);
    EXPECT_EQ(v, reinterpret_cast<void *>(0x81020304L)) << "zero-extended";
    EXPECT_EQ(kq_network_readint16(c, &i), 2);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(kq_network_readuint16(c, &i), 2);
    EXPECT_EQ(i, 0xfffe);
    EXPECT_EQ(kq_network_readint8(c, &i), 1);
    EXPECT_EQ(i, -128);
    EXPECT_EQ(kq_network_readuint8(c, &i), 1);
    EXPECT_EQ(i, 128);
    // Four bytes fill an eight-byte long here, so the sign has to be carried up, whereas the
    // pointer above is filled with zeros.
    rawsend(fd, bytesof({0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(kq_network_readlong(c, &l), 4);
    EXPECT_EQ(l, -1L) << "sign-extended";

    std::string longtext(600, 'x');
    rawsend(fd, bytesof({3, 0, 0, 0, 'h', 'i', 0}));
    // The length bytes 89 and 2 mean 89 + 2 * 256 = 601, the 600 characters and their terminator.
    // The int 7 behind the text shows where the next read starts.
    rawsend(fd, bytesof({89, 2, 0, 0}) + longtext + std::string(1, '\0') + bytesof({7, 0, 0, 0}));
    char buffer[512];
    EXPECT_EQ(kq_network_readstring(c, buffer), 7);
    EXPECT_STREQ(buffer, "hi");
    EXPECT_EQ(kq_network_readstring(c, buffer), 4 + 601);
    // The text is cut to 511 characters, which with the terminator fill the 512-byte buffer.
    EXPECT_EQ(std::string(buffer), longtext.substr(0, 511));
    EXPECT_EQ(kq_network_readint(c, &i), 4) << "the rest of the long text was drained";
    EXPECT_EQ(i, 7);
}

TEST_F(kq_network_loopback, data_packed_at_a_level_travels_and_unpacks)
{
    kq_tnetworkconnection *server = nullptr, *client = nullptr;
    modulepair(&server, &client);
    ASSERT_NE(server, nullptr);
    std::string data;
    // A short repeating pattern makes sure that the data can be packed.
    for (int k = 0; k < 3000; k++)
        data.push_back(static_cast<char>("abcabd"[k % 6]));
    for (int level : {0, 1, 6}) {
        // The packed size is not taken from the wire: the reader passes in the size that the write
        // returned, together with the size it expects after unpacking.
        int sent = kq_network_writedata(client, static_cast<int>(data.size()), data.data(), level);
        ASSERT_GT(sent, 0) << level;
        // Only level 6 is required to make the data smaller.
        if (level == 6) {
            EXPECT_LT(sent, static_cast<int>(data.size())) << level;
        }
        std::string out(data.size(), '\0');
        EXPECT_EQ(kq_network_readdata(server, sent, static_cast<int>(data.size()), out.data(), level), sent);
        EXPECT_EQ(out, data) << level;
    }
    // Level 7 is refused, and nothing may have been sent, or the read further down would begin
    // with those bytes.
    EXPECT_EQ(kq_network_writedata(client, static_cast<int>(data.size()), data.data(), 7), 0);
    // Damaged packed bytes are refused rather than trusted.
    std::string junk(64, '\xff');
    kq_network_write(client, junk.data(), static_cast<int>(junk.size()));
    std::string out(4096, '\0');
    EXPECT_EQ(kq_network_readdata(server, 64, 4096, out.data(), 6), 0);
}

TEST_F(kq_network_loopback, readstring_of_an_impossible_length_breaks_the_connection_at_once)
{
    // The cases are -1, the largest int, 0, and one more than 16777216. A length of 0 is
    // impossible because the terminator is counted, so an empty text already has length 1.
    for (uint32_t length : {0xffffffffu, 0x7fffffffu, 0u, 16777217u}) {
        int fd = -1;
        kq_tnetworkconnection *c = rawpeer(&fd);
        ASSERT_NE(c, nullptr);
        rawsend(fd, bytesof({int(length) & 255, int(length >> 8) & 255, int(length >> 16) & 255, int(length >> 24)}));
        char buffer[512] = "junk";
        // Only the length was sent, so a read that waited for the announced bytes would hang. The
        // time limit shows that the length is judged before any waiting.
        auto start = Clock::now();
        EXPECT_EQ(kq_network_readstring(c, buffer), 0) << length;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(kq_network_getstatus(c), 0) << length;
    }
}

TEST_F(kq_network_loopback, a_closed_peer_breaks_writes_without_sigpipe)
{
    int fd = -1;
    kq_tnetworkconnection *c = rawpeer(&fd);
    ASSERT_NE(c, nullptr);
    kq_tnetworktransfert *t = transfer(16, c, 0);
    close(fd);
    // The descriptor is closed already. Leaving it in the list would make TearDown close the same
    // number again, by then perhaps belonging to something else.
    rawfds.clear();
    std::string block(65536, 'z');
    // The first writes can still succeed, since the system accepts bytes before it learns that the
    // peer is gone. The loop therefore writes until the status changes.
    for (int k = 0; k < 200 && kq_network_getstatus(c) != 0; k++)
        kq_network_write(c, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(kq_network_getstatus(c), 0);
    kq_network_transfertmanagestream(t);
    // State 2 is failure: the transfer takes it over from its connection and accepts no more
    // messages.
    EXPECT_EQ(kq_network_transfertgetstate(t), 2);
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, nullptr), 0);
}

TEST_F(kq_network_loopback, a_peer_that_closes_fails_the_transfer_at_its_next_call)
{
    int fd = -1;
    kq_tnetworkconnection *c = rawpeer(&fd);
    ASSERT_NE(c, nullptr);
    kq_tnetworktransfert *t = transfer(16, c, 0);
    // One call while the peer is still there puts the transfer in its waiting state, so the close
    // has to be noticed in the middle of a read.
    kq_network_transfertmanagestream(t);
    EXPECT_EQ(kq_network_transfertgetstate(t), 1) << "waiting for a header";
    close(fd);
    rawfds.clear();
    EXPECT_TRUE(frames({t}, [&] { return kq_network_transfertgetstate(t) == 2; }));
    EXPECT_EQ(kq_network_getstatus(c), 0);
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, nullptr), 0);
}

// ---- frames on the wire ----

TEST_F(kq_network_loopback, frames_on_the_wire_match_the_header_format_byte_for_byte)
{
    // The frames built here use the module's own CRC function, so this fixed value is what ties
    // them to one particular CRC. Without it, a changed CRC would alter both sides of each
    // comparison alike.
    EXPECT_EQ(static_cast<uint32_t>(kq_dsp_getcrc(0, "abc", 3)), 0xCA6598D0u);
    EXPECT_EQ(kq_dsp_getcrc(0, "", 0), 0);
    const std::string data = bytesof({1, 2, 3, 4});
    // The two texts the Done-when lines name, then every type against the
    // frame written from the format.
    {
        // Sends one message of four bytes and then the end of turn: 16 + 4 + 16 = 36 bytes. The
        // second header has type -1, written as ff ff ff ff, with id and size 0.
        int fd = -1;
        kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 1);
        ASSERT_EQ(kq_network_transfertwritestream(t, 7, 3, streamof(t, data)), 1);
        // A turn of 0 tells that the end-of-turn frame has gone out, and state 1 that the transfer
        // is now waiting for the peer.
        ASSERT_TRUE(frames({t}, [&] { return kq_network_transfertgetstate(t) == 1 && t->turn == 0; }));
        EXPECT_EQ(rawreceive(fd, 36), bytesof({0x48, 0x45, 0x41, 0x44, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 4, 1, 2, 3, 4,
                                               0x48, 0x45, 0x41, 0x44, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(rawquiet(fd));
    }
    const char *pw = "obscure";
    for (int enc = 0; enc < kq_network_nbencryption; enc++)
        for (int crunch : {0, 6}) {
            int fd = -1;
            kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 1);
            kq_network_transfertsetencryption(t, enc, "", pw);
            kq_network_transfertsetcrunch(t, crunch);
            // A seed other than the default shows that the setting really reaches the cipher.
            kq_network_transfertsetwritecryptseed(t, 5);
            std::string big(300, 'q');
            ASSERT_EQ(kq_network_transfertwritestream(t, 7, 3, streamof(t, data)), 1);
            ASSERT_EQ(kq_network_transfertwritestream(t, -9, 8, nullptr), 1);
            ASSERT_EQ(kq_network_transfertwritestream(t, 2, 1, streamof(t, big)), 1);
            // The change of seed travels as a message of type -2 whose id is the new seed.
            ASSERT_EQ(kq_network_transfertchangecryptseed(t, 99), 1);
            ASSERT_EQ(kq_network_transfertwritestream(t, 4, 4, streamof(t, "")), 1);
            ASSERT_TRUE(frames({t}, [&] { return kq_network_transfertgetstate(t) == 1 && t->turn == 0; }));
            auto f = [&](int type, int id, const std::string &d, bool has, int seed) {
                kq_tframe k;
                k.encryption = enc;
                k.type = type;
                k.id = id;
                k.data = d;
                k.hasdata = has;
                k.password = pw;
                k.seed = seed;
                k.crunch = crunch;
                return frame(k);
            };
            // The frame that announces seed 99 is itself enciphered at 5, because the reader still
            // uses the old seed when it arrives. What follows, including the end of turn, uses 99.
            std::string want = f(7, 3, data, true, 5) + f(-9, 8, "", false, 5) + f(2, 1, big, true, 5) +
                               f(-2, 99, "", false, 5) + f(4, 4, "", true, 99) + f(-1, 0, "", false, 99);
            std::string got = rawreceive(fd, want.size());
            EXPECT_EQ(got, want) << "encryption " << enc << " crunch " << crunch;
            EXPECT_TRUE(rawquiet(fd));
            EXPECT_EQ(kq_network_transfertgetwritecryptseed(t), 99);
        }
}

TEST_F(kq_network_loopback, received_frames_are_delivered_with_their_header_when_empty)
{
    for (int enc = 0; enc < kq_network_nbencryption; enc++) {
        int fd = -1;
        kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 0);
        // The raw peer writes with "pw", so the transfer reads with "pw" or, for types 3 and 4,
        // with the public key made from it. The other password is for what it sends itself.
        std::string key = enc >= 3 ? publickey("pw") : "pw";
        kq_network_transfertsetencryption(t, enc, key.c_str(), "other");
        // Unknown kinds are refused and keep the settings the frames are read with.
        for (int bad : {kq_network_nbencryption, -1, 0x7fffffff})
            EXPECT_EQ(kq_network_transfertsetencryption(t, bad, "x", "y"), -1) << bad;
        kq_tframe k;
        k.encryption = enc;
        k.password = "pw";
        k.type = 12;
        k.id = 34;
        k.data = "";
        k.hasdata = false;
        // The wire text holds five frames: a message without data, one with data, a change of seed
        // to 77, a message enciphered at 77, and the end of turn.
        std::string wire = frame(k);
        k.hasdata = true;
        k.type = 5;
        k.data = "payload";
        wire += frame(k);
        k.type = -2;
        k.id = 77;
        k.hasdata = false;
        k.data = "";
        wire += frame(k);
        k.seed = 77;
        k.type = 6;
        k.id = 1;
        k.hasdata = true;
        k.data = "after the seed";
        wire += frame(k);
        k.type = -1;
        k.id = 0;
        k.hasdata = false;
        k.data = "";
        wire += frame(k);
        rawsend(fd, wire);
        std::vector<std::string> got;
        ASSERT_TRUE(frames({t}, [&] {
            int type = 0, id = 0;
            // Data is recorded only for sizes 7 and 14, those of the two texts; another size is
            // recorded by number alone, since its bytes would be header bytes.
            while (kq_tstream *s = kq_network_transfertreadstream(t, &type, &id))
                got.push_back(std::to_string(type) + "/" + std::to_string(id) + "/" + std::to_string(kq_stream_getsize(s)) +
                              "/" + (kq_stream_getsize(s) == 7 || kq_stream_getsize(s) == 14 ? contents(s) : ""));
            // The end of turn makes it send its own batch in the same call.
            return t->receivedtype == -1;
        })) << enc;
        // A message without data is delivered as a stream holding its header, 16 bytes for type 0
        // and 24 for the others. The CRC added by enciphering is not part of it.
        std::string header = enc == 0 ? "16" : "24";
        // Three of the five frames come out. The seed change and the end of turn are used up by
        // the transfer and do not reach the reader.
        EXPECT_EQ(got, (std::vector<std::string>{"12/34/" + header + "/", "5/34/7/payload", "6/1/14/after the seed"}))
            << enc;
        EXPECT_EQ(kq_network_transfertgetreadcryptseed(t), 77);
        EXPECT_EQ(t->turn, 0) << "its own turn went out";
        // Having received the turn with nothing queued, the transfer answers with an end of turn
        // alone, enciphered with its own writing password and the seed it started with.
        kq_tframe eot;
        eot.encryption = enc;
        eot.type = -1;
        eot.hasdata = false;
        eot.password = "other";
        EXPECT_EQ(rawreceive(fd, frame(eot).size()), frame(eot));
        EXPECT_NE(kq_network_transfertgetstate(t), 2);
    }
}

// ---- injected faults ----

TEST_F(kq_network_loopback, injected_frames_fail_with_the_exact_report_and_deliver_nothing)
{
    // A bare header with a chosen size and no data behind it; a size that is refused must be
    // refused from the header alone.
    auto sized = [](uint32_t size) {
        return "HEAD" + be32(7) + be32(3) + be32(size);
    };
    // Changes a single bit, enough to break a CRC while leaving the length of the frame as it was.
    auto flip = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x10);
        return s;
    };
    kq_tframe type1;
    type1.encryption = 1;
    type1.type = 7;
    type1.id = 3;
    type1.data = "data bytes";
    kq_tframe type2 = type1;
    type2.encryption = 2;
    type2.password = "right";
    kq_tframe type4 = type1;
    type4.encryption = 4;
    type4.password = "right";
    type4.badinnercrc = true;
    // A packed form that cannot be genuine: level 9, then a size.
    kq_tframe packed = type1;
    // Sent with crunch 0, so frame() enciphers these bytes as they are and both CRCs match. The
    // receiver is set to crunch 6, and only its unpacking can find the damage.
    packed.encryption = 4;
    packed.password = "right";
    packed.data = bytesof({9, 0, 0, 1, 0}) + "xyz";
    const std::string decipher = "kq_network::transfertdecryptstream() error: corrupted encrypted data found.";
    const struct {
        const char *name;
        int encryption;
        std::string wire;
        std::string report;
        // Set for failures that come after type and id could be read from the header. False does
        // not demand that the ids are missing from the report.
        bool printsids;
        int crunch = 0;
    } cases[] = {
        {"size 16777217", 0, sized(16777217), "kq_network_transfertmanagestream() error: invalid data size!", true},
        {"negative size", 0, sized(0xfffffff0u), "kq_network_transfertmanagestream() error: invalid data size!", true},
        {"bad tag", 0, "HEAX" + be32(7) + be32(3) + be32(0), "kq_network_transfertmanagestream() error: invalid header!",
         false},
        {"flipped header byte", 1, flip(frame(type1), 20), "kq_network_transfertmanagestream() error: invalid header!",
         true},
        {"flipped data byte", 1, flip(frame(type1), 26), "kq_network_transfertmanagestream() error: invalid data!", true},
        {"wrong password", 2, frame(type2), decipher, false},
        {"type 4 inner CRC", 4, frame(type4), decipher, true},
        {"type 4 damaged packing", 4, frame(packed), "kq_network_transfertmanagestream() error: invalid data!", true, 6},
    };
    for (const auto &k : cases) {
        int fd = -1;
        kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 0);
        // Only the type 2 case reads with another password than the frame was written with; the
        // remaining cases must fail for their own reason.
        const char *read = k.encryption == 2 ? "wrong" : "right";
        std::string key = k.encryption >= 3 ? publickey(read) : read;
        kq_network_transfertsetencryption(t, k.encryption, key.c_str(), "");
        kq_network_transfertsetcrunch(t, k.crunch);
        // Cleared for each case, so the reports counted below belong to this frame.
        capture.console.clear();
        rawsend(fd, k.wire);
        EXPECT_TRUE(frames({t}, [&] { return kq_network_transfertgetstate(t) == 2; })) << k.name;
        EXPECT_TRUE(reported(k.report)) << k.name;
        int reports = static_cast<int>(std::count(capture.console.begin(), capture.console.end(), "Interrupted process"));
        EXPECT_EQ(reports, 1) << k.name << ": the call ends at the failure";
        // The report names the source as the project does, not as the build machine's path.
        EXPECT_TRUE(std::any_of(capture.console.begin(), capture.console.end(), [](const std::string &line) {
            return line.rfind("File: sources/driver/kq_network.cpp, line ", 0) == 0;
        })) << k.name;
        bool ids = std::find(capture.console.begin(), capture.console.end(), "With networkttransfert id:3") !=
                   capture.console.end();
        if (k.printsids) {
            EXPECT_TRUE(ids) << k.name;
            EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "With networkttransfert type:7"),
                      capture.console.end())
                << k.name;
        }
        // The start values of -5 show that a read without a message sets both outputs to 0.
        int type = -5, id = -5;
        EXPECT_EQ(kq_network_transfertreadstream(t, &type, &id), nullptr) << k.name;
        EXPECT_EQ(type, 0);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, nullptr), 0);
    }
}

TEST_F(kq_network_loopback, a_header_of_16777216_bytes_is_accepted)
{
    int fd = -1;
    kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 0);
    // This is the largest size accepted, one below the refused size in the test above. The data
    // itself is not sent, so the transfer is deleted while still reading.
    rawsend(fd, "HEAD" + be32(7) + be32(3) + be32(16777216));
    EXPECT_TRUE(frames({t}, [&] { return t->phase == 2; }));
    EXPECT_EQ(kq_network_transfertgetstate(t), 1) << "the data is being read";
    EXPECT_TRUE(capture.console.empty());
}

// ---- queues ----

TEST_F(kq_network_loopback, with_capacity_4_the_send_queue_takes_one_message_per_turn)
{
    int fd = -1;
    kq_tnetworktransfert *t = transfer(4, rawpeer(&fd), 0);
    // The side does not have the turn and is not run, so the first message stays queued and uses
    // up the room. A write that finds no room returns 0 and is not an error.
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, nullptr), 1);
    EXPECT_EQ(kq_network_transfertwritestream(t, 2, 2, nullptr), 0);
    kq_tnetworktransfert *none = transfer(8, nullptr, 0);
    // A transfer without a connection counts as failed from the start, as does a null transfer.
    EXPECT_EQ(kq_network_transfertgetstate(none), 2) << "no connection";
    EXPECT_EQ(kq_network_transfertwritestream(none, 1, 1, nullptr), 0);
    EXPECT_EQ(kq_network_transfertgetstate(nullptr), 2);
    EXPECT_EQ(kq_network_transfertwrite(t, "x", 0), 0);
    EXPECT_EQ(kq_network_transfertread(t, nullptr, 4), 0);
}

// A capacity the heap cannot give makes no transfer: before, one came back
// with null pools and its first write reached through them.
TEST_F(kq_network_loopback, a_capacity_the_heap_cannot_give_makes_no_transfer)
{
    int before = kq_network_getnbtransfert();
    for (int capacity : {0x20000001, 0x7fffffff})
        EXPECT_EQ(kq_network_inserttransfert(capacity), nullptr) << capacity;
    EXPECT_EQ(kq_network_getnbtransfert(), before);
    // Made without the fixture's helper, because it is deleted here and TearDown would delete it a
    // second time.
    kq_tnetworktransfert *t = kq_network_inserttransfert(4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_network_getnbtransfert(), before + 1);
    EXPECT_EQ(kq_network_deletetransfert(t), 1);
}

TEST_F(kq_network_loopback, foreign_and_recycled_streams_are_reported)
{
    int fd = -1;
    kq_tnetworktransfert *t = transfer(16, rawpeer(&fd), 0);
    kq_tnetworktransfert *u = transfer(16, rawpeer(&fd), 0);
    kq_tstream *mine = kq_network_transfertallocstream(t);
    // Taken from u, which makes it foreign to t in the calls below.
    kq_tstream *theirs = kq_network_transfertallocstream(u);
    EXPECT_EQ(kq_network_transfertdeallocstream(t, theirs), 0);
    EXPECT_TRUE(reported("kq_network_transfertdeallocstream() error: Stream does not belong to the kq_tnetworktransfert!"));
    EXPECT_EQ(kq_network_transfertdeallocstream(t, mine), 1);
    // The stream is waiting for reuse since the line before, so giving it back twice is refused;
    // otherwise two later users could receive the same stream.
    EXPECT_EQ(kq_network_transfertdeallocstream(t, mine), 0);
    EXPECT_TRUE(reported("kq_network_transfertdeallocstream() error: Stream was not allocated using "
                         "kq_network_transfertallocstream()!"));
    EXPECT_EQ(kq_network_transfertallocstream(t), mine) << "recycled last in, first out";
    capture.console.clear();
    // With the debug mode on, writing is tested against the same two rules as giving back: the
    // stream must belong to the transfer and must be in use.
    kq_network_setdebugmode(1);
    EXPECT_EQ(kq_network_getdebugmode(), 1);
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, theirs), 0);
    EXPECT_TRUE(reported("kq_network_transfertwritestream() error: Stream does not belong to the kq_tnetworktransfert!"));
    kq_network_transfertdeallocstream(t, mine);
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, mine), 0);
    EXPECT_TRUE(reported("kq_network_transfertwritestream() error: Stream was not allocated using "
                         "kq_network_transfertallocstream()!"));
    // Allocating again takes the stream back into use, after which the same write succeeds.
    mine = kq_network_transfertallocstream(t);
    EXPECT_EQ(kq_network_transfertwritestream(t, 1, 1, mine), 1);
    kq_network_setdebugmode(0);
    // The purge returns recycled streams to the pool and keeps the others.
    kq_network_transfertdeallocstream(u, theirs);
    // After this, u has nothing in use and loses both of its lists, while t keeps the one stream
    // that its queued message still needs.
    kq_network_transfertpurgeall();
    EXPECT_EQ(u->recycled, nullptr);
    EXPECT_EQ(u->owned, nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(t->owned), 1);
}

// ---- two transfers ----

struct kq_tsent {
    int type;
    int id;
    std::string data;
    bool hasdata;
};

// The parameters are the encryption type and the crunch level, in that order.
class kq_network_exchange : public kq_network_loopback,
                            public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(kq_network_exchange, two_transfers_exchange_200_random_messages_each_way)
{
    const int enc = std::get<0>(GetParam());
    const int crunch = std::get<1>(GetParam());
    kq_tnetworkconnection *server = nullptr, *client = nullptr;
    modulepair(&server, &client);
    ASSERT_NE(server, nullptr);
    // The server side begins with the turn and the client side waits.
    kq_tnetworktransfert *side[2] = {transfer(64, server, 1), transfer(64, client, 0)};
    const char *pw[2] = {"first side", "second side"};
    for (int s = 0; s < 2; s++) {
        // Each side reads with the password the other one writes with, in its public form for
        // types 3 and 4.
        std::string key = enc >= 3 ? publickey(pw[1 - s]) : pw[1 - s];
        kq_network_transfertsetencryption(side[s], enc, key.c_str(), pw[s]);
        kq_network_transfertsetcrunch(side[s], crunch);
    }
    // Seeded from the parameters, so a failing combination can be run again with the same
    // messages.
    std::mt19937 random(static_cast<unsigned>(enc * 10 + crunch));
    constexpr int kCount = 200;
    std::deque<kq_tsent> pending[2];
    std::deque<kq_tsent> expected[2];
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < kCount; k++) {
            // Types are kept from 0 to 99999 and so cannot be mistaken for the transfer's own -1
            // and -2, while an id may be any int. About one message in eight has no data.
            kq_tsent m{static_cast<int>(random() % 100000), static_cast<int>(random()), "", random() % 8 != 0};
            int n = m.hasdata ? 1 + static_cast<int>(random() % 700) : 0;
            // One message in three repeats four letters and packs well; the others are random
            // bytes that hardly pack, so both outcomes are exercised.
            for (int b = 0; b < n; b++)
                m.data.push_back(static_cast<char>(k % 3 == 0 ? 'a' + b % 4 : random()));
            pending[s].push_back(m);
        }
    int received[2] = {0, 0};
    bool seeded = false;
    bool mismatch = false;
    auto start = Clock::now();
    int frame = 0;
    // The client side keeps Nagle's algorithm: a short tail waits for the
    // peer's delayed acknowledgement, so frames are bounded by time.
    for (; frame < 40 * kTries && Clock::now() - start < kPatience; frame++) {
        for (int s = 0; s < 2; s++) {
            // Queues as many messages as fit and leaves the rest for a later frame.
            while (!pending[s].empty()) {
                const kq_tsent &m = pending[s].front();
                kq_tstream *st = m.hasdata ? streamof(side[s], m.data) : nullptr;
                // A refused write leaves the stream with the caller, who has to give it back; the
                // message stays at the front of the list, so the order is kept.
                if (kq_network_transfertwritestream(side[s], m.type, m.id, st) == 0) {
                    if (st != nullptr)
                        kq_network_transfertdeallocstream(side[s], st);
                    break;
                }
                // Entered for the other side only once it is queued, so the list has the order in
                // which that side must deliver.
                expected[1 - s].push_back(m);
                pending[s].pop_front();
            }
            // The seed changes after more than half of this side's messages are queued, with
            // traffic on both sides of the change. If the queue is full, the next frame tries
            // again.
            if (!seeded && pending[0].size() < kCount / 2) {
                if (kq_network_transfertchangecryptseed(side[0], 99) == 1)
                    seeded = true;
            }
        }
        for (int s = 0; s < 2; s++) {
            kq_network_transfertmanagestream(side[s]);
            int type = 0, id = 0;
            while (kq_tstream *st = kq_network_transfertreadstream(side[s], &type, &id)) {
                ASSERT_FALSE(expected[s].empty());
                kq_tsent m = expected[s].front();
                expected[s].pop_front();
                std::string got = contents(st);
                // A message without data arrives as its header. A header of the right length is
                // turned into an empty text to match what was sent, and another length into a text
                // that cannot match.
                if (!m.hasdata)
                    got = got.size() == (enc == 0 ? 16u : 24u) ? "" : "header of " + std::to_string(got.size());
                if (type != m.type || id != m.id || got != m.data)
                    mismatch = true;
                received[s]++;
            }
        }
        // Both sides holding the turn would mean that each sends while the other does too. Neither
        // holding it is normal while an end of turn is on its way.
        EXPECT_FALSE(side[0]->turn == 1 && side[1]->turn == 1) << "turns alternate";
        EXPECT_NE(kq_network_transfertgetstate(side[0]), 2);
        EXPECT_NE(kq_network_transfertgetstate(side[1]), 2);
        // Purging at regular intervals in the middle of traffic shows that streams in use or still
        // queued are left alone.
        if (frame % 7 == 0)
            kq_sys_purgeall();
        if (received[0] == kCount && received[1] == kCount)
            break;
        usleep(100);
        if (kq_network_transfertgetstate(side[0]) == 2 || kq_network_transfertgetstate(side[1]) == 2)
            break;
    }
    EXPECT_EQ(received[0], kCount) << frame << " frames, states " << side[0]->state << side[1]->state << " phases "
                                   << side[0]->phase << side[1]->phase << " turns " << side[0]->turn << side[1]->turn;
    EXPECT_EQ(received[1], kCount);
    EXPECT_FALSE(mismatch) << "byte-identical";
    EXPECT_TRUE(seeded);
    EXPECT_EQ(kq_network_transfertgetwritecryptseed(side[0]), 99);
    EXPECT_EQ(kq_network_transfertgetreadcryptseed(side[1]), 99);
    // Joins the console so that a failure prints the reports themselves. A run without errors
    // writes nothing.
    std::string lines;
    for (const std::string &line : capture.console)
        lines += line + "\n";
    EXPECT_EQ(lines, "");
    // The counters move to their "last" values from time to time, so the sum is tested; either
    // part alone could be 0 at this moment.
    EXPECT_GT(ptr_tglobalnetwork->writeblocks + ptr_tglobalnetwork->writeblockslast, 0);
}

// Five encryption types at two levels make ten runs.
INSTANTIATE_TEST_SUITE_P(types, kq_network_exchange,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4), ::testing::Values(0, 6)));

TEST_F(kq_network_loopback, the_profiler_shows_the_last_second_in_debug_mode)
{
    kq_profile_install();
    kq_tnetworkconnection *server = nullptr, *client = nullptr;
    modulepair(&server, &client);
    ASSERT_NE(server, nullptr);
    kq_tnetworktransfert *a = transfer(16, server, 1);
    kq_tnetworktransfert *b = transfer(16, client, 0);
    // At 600 ms a frame, two frames cover more than a second, so the counters of the last second
    // are filled after a few calls.
    kq_sys_forcetimer(600);
    EXPECT_TRUE(frames({a, b}, [&] { return ptr_tglobalnetwork->turnslast > 0; }));
    kq_sys_setdebugmode(1);
    // The profiler's text is written by a transfer call made in debug mode, so one such call is
    // enough, and the mode is put back straight away.
    kq_network_transfertmanagestream(a);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_sys_forcetimer(0);
    const kq_tprofileelement *e = static_cast<const kq_tprofileelement *>(
        kq_xarray_getcell(ptr_tprofile.elements, kq_profile_elementnetwork, 0));
    ASSERT_NE(e, nullptr);
    // Built after that call from the same counters that the text was made from.
    std::string want = "Sync: " + std::to_string(ptr_tglobalnetwork->turnslast) +
                       " RBlock: " + std::to_string(ptr_tglobalnetwork->readblockslast) +
                       " WBlock: " + std::to_string(ptr_tglobalnetwork->writeblockslast) +
                       " RByte: " + std::to_string(ptr_tglobalnetwork->bytesreadlast) +
                       " WByte: " + std::to_string(ptr_tglobalnetwork->byteswrittenlast);
    // The element's text holds at most 63 characters, so the expected text is cut to that length.
    EXPECT_EQ(std::string(e->text), want.substr(0, 63));
    kq_profile_uninstall();
}

TEST_F(kq_network_loopback, sockets_numbered_above_1024_exchange_messages)
{
    // The limit is a property of the whole process, so the old one is kept and restored at the
    // end.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    constexpr rlim_t kNeed = 1200;
    // The soft limit can be raised only up to the hard one without privileges; below that the test
    // cannot reach its numbers and is skipped.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kNeed)
        GTEST_SKIP() << "the descriptor limit stays below " << kNeed;
    rlimit raised = limit;
    if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur < kNeed)
        raised.rlim_cur = kNeed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> filler;
    // New descriptors get the lowest free number. Copies of descriptor 0 use up the numbers past
    // 1030, so the sockets opened next lie above 1024, the usual size of the set that select can
    // watch.
    for (int k = 0; k < 1100; k++) {
        int fd = dup(0);
        if (fd < 0)
            break;
        filler.push_back(fd);
        if (fd > 1030)
            break;
    }
    kq_tnetworkconnection *server = nullptr, *client = nullptr;
    modulepair(&server, &client);
    ASSERT_NE(server, nullptr);
    EXPECT_GT(server->socket, 1024);
    EXPECT_GT(client->socket, 1024);
    kq_tnetworktransfert *a = transfer(16, server, 1);
    kq_tnetworktransfert *b = transfer(16, client, 0);
    // A message has to make the whole way, since a high number can be created without trouble and
    // still fail when the socket is waited on.
    ASSERT_EQ(kq_network_transfertwritestream(a, 3, 4, streamof(a, "high")), 1);
    std::string got;
    EXPECT_TRUE(frames({a, b}, [&] {
        int type = 0, id = 0;
        if (kq_tstream *s = kq_network_transfertreadstream(b, &type, &id))
            got = std::to_string(type) + std::to_string(id) + contents(s);
        return !got.empty();
    }));
    EXPECT_EQ(got, "34high");
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace
