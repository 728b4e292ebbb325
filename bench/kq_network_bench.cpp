// Batches of framed messages between two transfers over loopback, per
// encryption type, against raw send and recv of the same payload bytes on
// the same kind of connection. Idle sides keep exchanging empty turns, so
// a batch queued at any moment goes out with the sender's next turn.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_lowmem.h"
#include "kq_network.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testport.h"

namespace {

// Both benchmarks move 64 messages of 1024 bytes per iteration from the server end to the client
// end of one loopback connection, on a single thread. One goes through a pair of transfers whose
// turns are run alternately, the other through non-blocking socket calls. Each starts with open,
// which sets up the modules and the connection, and must end with closeall, also when no
// connection came about.
constexpr int nbmessage = 64;
constexpr int messagesize = 1024;
constexpr int capacity = 256;

// The server end is only looked for once the client end exists, so a non-null server means that
// both are there and callers test it alone.
struct kq_tbenchpair {
    kq_tnetworkconnection *server = nullptr;
    kq_tnetworkconnection *client = nullptr;
};

kq_tbenchpair open()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_network_install();
    std::string address = "127.0.0.1," + std::to_string(kq_testfreeport());
    kq_tbenchpair p;
    // This first result is dropped: no client has connected yet. The loop below repeats the call
    // until it yields the server's end, and gives up after 10000 tries.
    kq_network_serverconnect(address.c_str());
    p.client = kq_network_clientconnect(address.c_str());
    for (int k = 0; k < 10000 && p.server == nullptr && p.client != nullptr; k++)
        p.server = kq_network_serverconnect(address.c_str());
    return p;
}

// Takes the modules down in the reverse order of open, with the heap they were installed on last.
void closeall()
{
    kq_network_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

std::vector<char> payload()
{
    std::vector<char> data(messagesize);
    // The cast keeps the low byte, so the pattern does not simply repeat every 256 bytes: index 40
    // gives 280 + 3 = 283, stored as 27.
    for (int i = 0; i < messagesize; i++)
        data[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 13);
    return data;
}

void BM_TransferBatch(benchmark::State &state)
{
    const int encryption = static_cast<int>(state.range(0));
    const int crunch = static_cast<int>(state.range(1));
    kq_tbenchpair p = open();
    if (p.server == nullptr) {
        state.SkipWithError("no loopback connection");
        closeall();
        return;
    }
    kq_tnetworktransfert *a = kq_network_inserttransfert(capacity);
    kq_tnetworktransfert *b = kq_network_inserttransfert(capacity);
    kq_network_transfertsethandle(a, p.server);
    kq_network_transfertsethandle(b, p.client);
    kq_network_transfertsetstreamsyncmode(a, 1);
    char key[kq_network_passwordsize] = "";
    kq_crypt_generatepublickey("bench", key, kq_crypt_typeprivatekey);
    // Types 3 and 4 read with the generated key and write with the plain word; the lower types use
    // the word both ways.
    const char *readkey = encryption >= 3 ? key : "bench";
    kq_network_transfertsetencryption(a, encryption, readkey, "bench");
    kq_network_transfertsetencryption(b, encryption, readkey, "bench");
    kq_network_transfertsetcrunch(a, crunch);
    kq_network_transfertsetcrunch(b, crunch);
    std::vector<char> data = payload();
    for (auto _ : state) {
        for (int m = 0; m < nbmessage; m++) {
            kq_tstream *s = kq_network_transfertallocstream(a);
            std::memcpy(kq_stream_writebuffer(s, messagesize), data.data(), messagesize);
            kq_network_transfertwritestream(a, 1, m, s);
        }
        int got = 0;
        // State 2 on either side ends the wait, since the missing messages would otherwise keep it
        // spinning. The check after the timed loop then reports the failure, and must come before
        // the transfers are deleted.
        while (got < nbmessage && kq_network_transfertgetstate(a) != 2 && kq_network_transfertgetstate(b) != 2) {
            kq_network_transfertmanagestream(a);
            kq_network_transfertmanagestream(b);
            int type = 0, id = 0;
            while (kq_network_transfertreadstream(b, &type, &id) != nullptr)
                got++;
        }
        kq_sys_purgeall();
    }
    if (kq_network_transfertgetstate(a) == 2 || kq_network_transfertgetstate(b) == 2)
        state.SkipWithError("transfer failed");
    kq_network_deletetransfert(a);
    kq_network_deletetransfert(b);
    closeall();
    state.SetItemsProcessed(state.iterations() * nbmessage);
    state.SetBytesProcessed(state.iterations() * nbmessage * messagesize);
}

void BM_RawSendRecv(benchmark::State &state)
{
    kq_tbenchpair p = open();
    if (p.server == nullptr) {
        state.SkipWithError("no loopback connection");
        closeall();
        return;
    }
    std::vector<char> data = payload();
    std::vector<char> in(messagesize);
    for (auto _ : state) {
        int sent = 0, got = 0;
        constexpr int total = nbmessage * messagesize;
        // Received bytes never exceed sent ones, so reaching 65536 also means the connection is
        // drained and the next iteration starts with nothing left over.
        while (got < total) {
            if (sent < total) {
                // A partial send resumes inside the message: after 1500 bytes the offset is 476
                // and 548 bytes remain. Not waiting matters because the same thread must also
                // empty the other end.
                ssize_t n = send(p.server->socket, data.data() + sent % messagesize,
                                 static_cast<size_t>(messagesize - sent % messagesize), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    sent += static_cast<int>(n);
            }
            ssize_t n = recv(p.client->socket, in.data(), in.size(), MSG_DONTWAIT);
            if (n > 0)
                got += static_cast<int>(n);
        }
        benchmark::DoNotOptimize(in.data());
    }
    closeall();
    state.SetItemsProcessed(state.iterations() * nbmessage);
    state.SetBytesProcessed(state.iterations() * nbmessage * messagesize);
}

// Six runs: each encryption type without crunch, then type 4 with crunch 6.
BENCHMARK(BM_TransferBatch)->ArgsProduct({{0, 1, 2, 3, 4}, {0}})->Args({4, 6})->ArgNames({"encryption", "crunch"});
BENCHMARK(BM_RawSendRecv);

} // namespace
