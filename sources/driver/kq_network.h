#ifndef KQ_NETWORK_H
#define KQ_NETWORK_H

// IPv4 TCP between two programs built with the engine. The socket layer
// (kq_driver_network*) hands out connections that never wait once made;
// the network module adds blocking little-endian values and transfers,
// which exchange batches of "HEAD" framed messages in turns without ever
// waiting. The listener binds any address and nothing authenticates a
// peer; the ciphers only keep noise out, they protect nothing. Main thread
// only.

#include <cstdint>

struct kq_tfifo;
struct kq_tmemarray;
struct kq_tstream;
struct kq_txarray;

constexpr int kq_network_addresssize = 512;
constexpr int kq_network_passwordsize = 512;
constexpr int kq_network_textsize = 512;
// The largest data part a header may announce.
constexpr uint32_t kq_network_maxdatasize = 16777216;
// Header lengths by encryption type: bare, with the two CRCs, with the
// cipher's own CRC behind them.
constexpr int kq_network_headersize = 16;
constexpr int kq_network_headercrcsize = 24;
constexpr int kq_network_headercryptsize = 28;
constexpr int kq_network_nbencryption = 5;
// Reserved message types.
constexpr int kq_network_typeendofturn = -1;
constexpr int kq_network_typeseed = -2;

// A connection; the cell never moves, so its address is the handle.
struct kq_tnetworkconnection {
    char address[kq_network_addresssize]; // client: the host given; server side: the peer's dotted address
    int32_t port;                         // -1 once a read or write found it broken
    int32_t socket;
};

struct kq_tnetworklistener {
    int32_t socket;
    int32_t port;
};

// ---- socket layer ----

int kq_driver_networkinstall();
int kq_driver_networkuninstall();
int kq_driver_networkisenabled();
// 1 when installed and the connection is there and not broken.
int kq_driver_networkgetstatus(kq_tnetworkconnection *connection);
// "host,port" with a dotted host; waits for the host's connect.
kq_tnetworkconnection *kq_driver_networkclientconnect(const char *address);
// The client waiting on the port of "host,port" (one listener per port,
// kept until uninstall), else null; never waits.
kq_tnetworkconnection *kq_driver_networkserverconnect(const char *address);
int kq_driver_networkwrite(kq_tnetworkconnection *connection, const void *data, int n);
int kq_driver_networkread(kq_tnetworkconnection *connection, void *buffer, int n);
int kq_driver_networkdisconnect(kq_tnetworkconnection *connection);
// "address,port" into buffer (512 bytes); "" for null.
int kq_driver_networkgetaddress(kq_tnetworkconnection *connection, char *buffer);
int kq_driver_networkgetaddressbyname(const char *name, char *buffer);

// ---- the network module ----

struct kq_tnetworkrequest {
    int32_t kind;      // 0 read, 1 write
    uint8_t *position; // advanced as bytes move
    int32_t remaining;
};

constexpr int kq_network_requestread = 0;
constexpr int kq_network_requestwrite = 1;

constexpr int kq_network_stateidle = 0;
constexpr int kq_network_statebusy = 1;
constexpr int kq_network_statefailed = 2;

constexpr int kq_network_phaseready = 0;
constexpr int kq_network_phaseheader = 1;
constexpr int kq_network_phasedata = 2;
constexpr int kq_network_phasewritten = 3;

struct kq_tnetworktransfert {
    kq_tfifo *requests;        // pending requests, oldest first
    kq_tmemarray *requestpool; // capacity kq_tnetworkrequest cells
    kq_tnetworkrequest *request;
    kq_tnetworkconnection *connection;
    int32_t state;
    void *userpointer;
    kq_txarray *recycled; // emptied streams, last in first out
    kq_txarray *owned;    // every stream taken from the stream pool
    kq_txarray *incoming; // streams of the message being received and of those delivered
    kq_txarray *outgoing; // streams written in the current turn
    kq_tfifo *received;   // type, id, stream per delivered message
    kq_tfifo *sendqueue;  // type, id, stream (or null) per queued message
    int32_t phase;
    int32_t turn; // 1 when this side sends next
    int32_t receivedtype;
    int32_t receivedid;
    int32_t receivedsize;
    int32_t receivedcrc;
    int32_t crunch;
    int32_t encryption;
    int32_t readseed;
    int32_t writeseed;
    // Never logged. Cipher type 2 (encryption 3 and 4) deciphers with the
    // public key of the peer's write password (kq_crypt_generatepublickey).
    char readpassword[kq_network_passwordsize];
    char writepassword[kq_network_passwordsize];
};

constexpr int32_t kq_network_flagdebug = 1;

struct kq_tglobalnetwork {
    int32_t flags;
    kq_txarray *transfers; // kq_tnetworktransfert pointers in creation order
    int32_t turns, turnslast;
    int32_t readblocks, readblockslast;
    int32_t writeblocks, writeblockslast;
    int32_t bytesread, bytesreadlast;
    int32_t byteswritten, byteswrittenlast;
    int32_t milliseconds;
};

extern kq_tglobalnetwork *ptr_tglobalnetwork;

int kq_network_install();
int kq_network_uninstall();
int kq_network_getdebugmode();
int kq_network_setdebugmode(int on);
int kq_network_isenabled();
int kq_network_getstatus(kq_tnetworkconnection *connection);
kq_tnetworkconnection *kq_network_clientconnect(const char *address);
kq_tnetworkconnection *kq_network_serverconnect(const char *address);
int kq_network_disconnect(kq_tnetworkconnection *connection);
int kq_network_getaddress(kq_tnetworkconnection *connection, char *buffer);
int kq_network_getaddressbyname(const char *name, char *buffer);

// Blocking: each waits in 1 ms sleeps until every byte moved or the
// connection broke, and returns the bytes moved. Values are little-endian;
// long and pointer values travel as their low 4 bytes.
int kq_network_write(kq_tnetworkconnection *connection, const void *data, int n);
int kq_network_read(kq_tnetworkconnection *connection, void *buffer, int n);
int kq_network_writeint(kq_tnetworkconnection *connection, int value);
int kq_network_writelong(kq_tnetworkconnection *connection, long value);
int kq_network_writevoid(kq_tnetworkconnection *connection, void *value);
int kq_network_writefloat(kq_tnetworkconnection *connection, float value);
int kq_network_writeint16(kq_tnetworkconnection *connection, int value);
int kq_network_writeint8(kq_tnetworkconnection *connection, int value);
int kq_network_readint(kq_tnetworkconnection *connection, int *value);
// Sign-extended.
int kq_network_readlong(kq_tnetworkconnection *connection, long *value);
// Zero-extended; never an address to follow.
int kq_network_readvoid(kq_tnetworkconnection *connection, void **value);
int kq_network_readfloat(kq_tnetworkconnection *connection, float *value);
int kq_network_readint16(kq_tnetworkconnection *connection, int *value);
int kq_network_readuint16(kq_tnetworkconnection *connection, int *value);
int kq_network_readint8(kq_tnetworkconnection *connection, int *value);
int kq_network_readuint8(kq_tnetworkconnection *connection, int *value);
// int32 length + 1, then the text with its terminator: 4 + n, or 0.
int kq_network_writestring(kq_tnetworkconnection *connection, const char *text);
// buffer: 512 bytes, always terminated, cut at 511 characters (the rest is
// drained). A length outside 1 .. 16777216 breaks the connection.
int kq_network_readstring(kq_tnetworkconnection *connection, char *buffer);
// Level 0 sends the bytes as they are, 1 to 6 packed; other levels send nothing.
int kq_network_writedata(kq_tnetworkconnection *connection, int size, const void *data, int level);
// 0 when the read was short, the size 0 or the packed bytes damaged.
int kq_network_readdata(kq_tnetworkconnection *connection, int packedsize, int unpackedsize, void *buffer,
                        int level);
// One non-blocking step: 1 once remaining is 0.
int kq_network_asyncwrite(kq_tnetworkconnection *connection, void **position, int *remaining);
int kq_network_asyncread(kq_tnetworkconnection *connection, void **position, int *remaining);

// ---- transfers ----

kq_tnetworktransfert *kq_network_inserttransfert(int capacity);
int kq_network_deletetransfert(kq_tnetworktransfert *transfert);
int kq_network_getnbtransfert();
int kq_network_gettransfertindex(kq_tnetworktransfert *transfert);
kq_tnetworktransfert *kq_network_getindexedtransfert(int index);
int kq_network_transfertsethandle(kq_tnetworktransfert *transfert, kq_tnetworkconnection *connection);
kq_tnetworkconnection *kq_network_transfertgethandle(kq_tnetworktransfert *transfert);
int kq_network_transfertgetstate(kq_tnetworktransfert *transfert);
int kq_network_transfertsetuserpointer(kq_tnetworktransfert *transfert, void *pointer);
void *kq_network_transfertgetuserpointer(kq_tnetworktransfert *transfert);
int kq_network_transfertsetstreamsyncmode(kq_tnetworktransfert *transfert, int mode);
int kq_network_transfertsetcrunch(kq_tnetworktransfert *transfert, int level);
int kq_network_transfertsetencryption(kq_tnetworktransfert *transfert, int type, const char *readpassword,
                                      const char *writepassword);
int kq_network_transfertgetreadcryptseed(kq_tnetworktransfert *transfert);
int kq_network_transfertsetreadcryptseed(kq_tnetworktransfert *transfert, int seed);
int kq_network_transfertgetwritecryptseed(kq_tnetworktransfert *transfert);
int kq_network_transfertsetwritecryptseed(kq_tnetworktransfert *transfert, int seed);
kq_tstream *kq_network_transfertallocstream(kq_tnetworktransfert *transfert);
int kq_network_transfertdeallocstream(kq_tnetworktransfert *transfert, kq_tstream *stream);
kq_tstream *kq_network_transfertinsertstream(kq_tnetworktransfert *transfert);
// The stream is handed over: 1 queued, 0 refused.
int kq_network_transfertwritestream(kq_tnetworktransfert *transfert, int type, int id, kq_tstream *stream);
// Valid until the transfer's next exchange call.
kq_tstream *kq_network_transfertreadstream(kq_tnetworktransfert *transfert, int *type, int *id);
int kq_network_transfertchangecryptseed(kq_tnetworktransfert *transfert, int seed);
int kq_network_transfertwrite(kq_tnetworktransfert *transfert, const void *data, int n);
int kq_network_transfertread(kq_tnetworktransfert *transfert, void *buffer, int n);
int kq_network_transfertmanage(kq_tnetworktransfert *transfert);
// Once a frame on each side; the two sides start with opposite turns.
int kq_network_transfertmanagestream(kq_tnetworktransfert *transfert);
int kq_network_transfertcryptstream(kq_tnetworktransfert *transfert, kq_tstream *stream);
// 0 when the cipher's CRC did not match (the transfer failed), else 1.
int kq_network_transfertdecryptstream(kq_tnetworktransfert *transfert, kq_tstream *stream);
int kq_network_transfertcrunchstream(kq_tnetworktransfert *transfert, kq_tstream *stream);
// -1 when the packed form is damaged.
int kq_network_transfertdecrunchstream(kq_tnetworktransfert *transfert, kq_tstream *stream);
int kq_network_transfertpurge(kq_tnetworktransfert *transfert);
int kq_network_transfertpurgeall();

// The packing and the cipher seed of messages are the storage layer's,
// lent when the program loads (the streams the transfers use stand on it).
struct kq_tnetworkpacking {
    int32_t maxlevel;   // highest crunch level; a higher one sends nothing
    int32_t publickey;  // cipher type of encryption 2
    int32_t privatekey; // cipher type of encryptions 3 and 4
    int (*getsize)(int size);
    void (*pack)(uint8_t *src, uint8_t *cmp, uint8_t *dst, int start, int *size, int level);
    int (*unpackbounded)(uint8_t **src, const uint8_t *srcend, uint8_t **dst, int size, int level, int history);
    void (*setseed)(int seed);
};
// Copied; null takes it back (then packed data is neither sent nor read).
void kq_network_setpacking(const kq_tnetworkpacking *packing);

#endif
