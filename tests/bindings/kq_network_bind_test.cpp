/*
 * Tests the network binding at growing depth: first its table of 67 names and the driver's 11,
 * then single rows called through the callback slots, then scripts that send real data over the
 * loopback interface. Both socket tests hold client and server in one process, so they poll:
 * serverconnect is called again until it returns the waiting client. In the transfer test the
 * message moves as the script calls transfertmanagestream frame by frame. The fixture captures the
 * console and uninstalls the network after every test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kq_mem.h"
#include "kq_network.h"
#include "kq_network_bind.h"
#include "kq_plugin.h"
#include "kq_stream.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_zov.h"
#include "kq_testport.h"
#include "kq_testscript.h"
#include "kq_driver_bind.h"

namespace {

// Names without the kq_network_ prefix, in table order: the int results sorted by name, then the
// nine pointer results sorted again. A new function has to go into its place in the right group,
// because the test compares by index.
const char *const kNames[] = {
    "asyncread", "asyncwrite", "deletetransfert", "disconnect", "getaddress", "getaddressbyname", "getdebugmode",
    "getnbtransfert", "getstatus", "gettransfertindex", "ginstall", "install", "isenabled", "read", "readdata",
    "readfloat", "readint", "readint16", "readint8", "readlong", "readstring", "readuint16", "readuint8", "readvoid",
    "setdebugmode", "transfertchangecryptseed", "transfertcrunchstream", "transfertcryptstream",
    "transfertdeallocstream", "transfertdecrunchstream", "transfertdecryptstream", "transfertgetreadcryptseed",
    "transfertgetstate", "transfertgetwritecryptseed", "transfertmanage", "transfertmanagestream", "transfertpurge",
    "transfertpurgeall", "transfertread", "transfertsetcrunch", "transfertsetencryption", "transfertsethandle",
    "transfertsetreadcryptseed", "transfertsetstreamsyncmode", "transfertsetuserpointer",
    "transfertsetwritecryptseed", "transfertwrite", "transfertwritestream", "uninstall", "write", "writedata",
    "writefloat", "writeint", "writeint16", "writeint8", "writelong", "writestring", "writevoid",
    // pointer results
    "clientconnect", "getindexedtransfert", "inserttransfert", "serverconnect", "transfertallocstream",
    "transfertgethandle", "transfertgetuserpointer", "transfertinsertstream", "transfertreadstream"};
// Rows below this index return an int, the rest a pointer: 67 names less 9 pointer results is 58.
constexpr int kIntResults = 58;

// The table order of the driver's socket functions. The last two, at indexes 9 and 10, return
// pointers. Two tests share this list, one for the network module's driver table and one for the
// driver's own binding.
const char *const kDriverNames[] = {
    "kq_driver_networkinstall",          "kq_driver_networkuninstall",     "kq_driver_networkisenabled",
    "kq_driver_networkdisconnect",       "kq_driver_networkgetaddress",    "kq_driver_networkgetaddressbyname",
    "kq_driver_networkread",             "kq_driver_networkwrite",         "kq_driver_networkgetstatus",
    "kq_driver_networkserverconnect",    "kq_driver_networkclientconnect"};

// Installs the plugin and the console capture but not the network, which a test brings up itself
// when it needs one. hooks is a pointer so that it can be built after the base SetUp and deleted
// before the base TearDown.
class kq_network_bind : public kq_streamtest {
protected:
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    void SetUp() override
    {
        kq_streamtest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_plugin_install();
    }
    void TearDown() override
    {
        // The hooks are deleted after both uninstalls, so output from these is still captured. The
        // network uninstall also runs after a test that did not install the network or has closed
        // it itself.
        kq_plugin_uninstall();
        kq_network_uninstall();
        delete hooks;
        kq_streamtest::TearDown();
    }
};

TEST_F(kq_network_bind, the_67_names_and_the_11_driver_names_with_their_result_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_network_getbinding(&n);
    ASSERT_EQ(n, 67);
    // A set, to catch a name that appears twice in the table.
    std::set<std::string> seen;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(std::string(table[i].name), std::string("kq_network_") + kNames[i]) << i;
        EXPECT_EQ(table[i].result, i < kIntResults ? kq_zov_resultint : kq_zov_resultvoid) << table[i].name;
        EXPECT_NE(table[i].function, nullptr);
        seen.insert(table[i].name);
    }
    EXPECT_EQ(seen.size(), 67u);
    const kq_tzovbinding *driver = kq_network_getdriverbinding(&n);
    ASSERT_EQ(n, 11);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(driver[i].name, kDriverNames[i]);
        EXPECT_EQ(driver[i].result, i < 9 ? kq_zov_resultint : kq_zov_resultvoid) << driver[i].name;
    }

    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // The name is matched without regard to case; the name of another module, tried below, gives 0
    // instead of 1.
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("TOLVENARKQ.KQ_NETWORK"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_network_ginstall(), 1);
    // 67 and not 78: this import leaves out the driver's 11 names.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 67);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_thread"));
    EXPECT_EQ(kq_network_ginstall(), 0);
}

TEST_F(kq_network_bind, plugin_calls_reach_the_module_and_null_transfers_are_reported)
{
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("all"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_network_ginstall(), 1);
    auto fn = [](const char *name) { return kq_plugin_callbackgetnamedfunction(name); };
    kq_plugin_callbackrunintfunction(fn("kq_network_install"));
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_network_isenabled")), 1);
    kq_plugin_callbacksetintparameter(0, 8);
    auto *t = static_cast<kq_tnetworktransfert *>(kq_plugin_callbackrunvoidfunction(fn("kq_network_inserttransfert")));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_network_getnbtransfert(), 1);
    kq_plugin_callbacksetvoidparameter(0, t);
    kq_plugin_callbacksetintparameter(1, 3);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_network_transfertsetstreamsyncmode")), 1);
    kq_plugin_callbacksetvoidparameter(0, t);
    kq_plugin_callbacksetintparameter(1, 2);
    // The read password goes into slot 2 and the write password into slot 3. The two texts differ,
    // so a swap would show.
    kq_plugin_callbacksetvoidparameter(2, const_cast<char *>("read"));
    kq_plugin_callbacksetvoidparameter(3, const_cast<char *>("write"));
    kq_plugin_callbackrunintfunction(fn("kq_network_transfertsetencryption"));
    EXPECT_EQ(t->encryption, 2);
    EXPECT_STREQ(t->readpassword, "read");
    EXPECT_STREQ(t->writepassword, "write");

    // A transfer without connection has nothing to read; type and id come back as 0.
    kq_plugin_callbacksetvoidparameter(0, t);
    // 5 and 6 stand in the output slots beforehand, so a 0 found there afterwards must have been
    // written by the call.
    kq_plugin_callbacksetintparameter(1, 5);
    kq_plugin_callbacksetintparameter(2, 6);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_network_transfertreadstream")), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 0);

    capture.console.clear();
    // Three faulty calls follow: two with a null transfer, the second using the null still in slot
    // 0, and one with a valid transfer and a null stream.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_network_transfertmanagestream")), 0);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_network_transfertreadstream")), nullptr);
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetvoidparameter(0, t);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_network_transfertdeallocstream")), 0) << "null stream";
    int errors = 0;
    // A report takes several lines, so only its heading line is counted.
    for (const std::string &line : capture.console)
        errors += line == "Zov execution error detected:";
    EXPECT_EQ(errors, 3);

    kq_plugin_callbacksetvoidparameter(0, t);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_network_deletetransfert")), 1);
    EXPECT_EQ(kq_network_getnbtransfert(), 0);
}

using Z = kq_ttestoperand;
// Indexes of the script variables in the order the test adds them: type, id, a, b. The registers
// lie below 384.
constexpr int I0 = 384, I1 = 385, L0 = 386, L1 = 387;

Z target(const char *name)
{
    return kq_testzov_target(name);
}

// Operand for variable i that also carries the variable's name as its text.
Z var(int i, const char *text)
{
    Z t = kq_testzov_var(i);
    t.text = text;
    return t;
}

TEST_F(kq_network_bind, a_script_exchanges_a_message_between_two_transfers)
{
    kq_network_install();
    int port = kq_testfreeport();
    std::string address = "127.0.0.1," + std::to_string(port);
    // This first call has no client to return yet, but it must come before the client's connect,
    // which needs a listener on the port.
    EXPECT_EQ(kq_network_serverconnect(address.c_str()), nullptr);
    kq_tnetworkconnection *client = kq_network_clientconnect(address.c_str());
    ASSERT_NE(client, nullptr);
    kq_tnetworkconnection *server = nullptr;
    // Up to 5000 tries with a pause of 1 ms each, so about five seconds before the test gives up.
    for (int k = 0; k < 5000 && server == nullptr; k++) {
        server = kq_network_serverconnect(address.c_str());
        usleep(1000);
    }
    ASSERT_NE(server, nullptr);
    kq_tnetworktransfert *a = kq_network_inserttransfert(16);
    kq_tnetworktransfert *b = kq_network_inserttransfert(16);
    // a works on the accepted connection and b on the client's, so a message written to a arrives
    // at b.
    kq_network_transfertsethandle(a, server);
    kq_network_transfertsethandle(b, client);
    kq_network_transfertsetstreamsyncmode(a, 1);
    {
        kq_testzov zov;
        zov.addvariable("type", kq_zov_typeint);
        zov.addvariable("id", kq_zov_typeint);
        zov.addvariable("a", kq_zov_typelong);
        zov.addvariable("b", kq_zov_typelong);
        // Any value but 5 would do: the loop below ends once the script has read type 5.
        zov.var(I0).value.i = -1;
        // The script holds a transfer as a long with the pointer's value.
        zov.var(L0).value.l = reinterpret_cast<long>(a);
        zov.var(L1).value.l = reinterpret_cast<long>(b);
        // Instructions count from 0: 0 queues a message of type 5 and id 9 without a stream, 1
        // returns, 2 and 3 manage both transfers, 4 reads from b into type and id, and 5 returns.
        // The start given to kq_zov_execute, 0 or 2, picks the part to run.
        kq_tzov *cls = zov.addclass(
            "game", {{"callcfunction",
                      {target("kq_network_transfertwritestream"), var(L0, "a"), kq_testzov_int(5), kq_testzov_int(9),
                       kq_testzov_long(0)}},
                     {"ret", {}},
                     // one frame
                     {"callcfunction", {target("kq_network_transfertmanagestream"), var(L0, "a")}},
                     {"callcfunction", {target("kq_network_transfertmanagestream"), var(L1, "b")}},
                     {"callcfunction",
                      {target("kq_network_transfertreadstream"), var(L1, "b"), var(I0, "type"), var(I1, "id")}},
                     {"ret", {}}});
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq"));
        kq_plugin_callbacksetintparameter(2, 1);
        // The import comes before the first execute, since it supplies the functions that the
        // class calls by name.
        ASSERT_EQ(kq_network_ginstall(), 1);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        EXPECT_EQ(kq_zov_getvariabledresult(), 1) << "queued";
        int frames = 0;
        // Each pass starts at instruction 2 and is one frame. The message crosses a real socket
        // and may need several of them; 5000 frames with pauses of 200 microseconds wait for at
        // least a second.
        while (frames < 5000 && zov.var(I0).value.i != 5) {
            ASSERT_EQ(kq_zov_execute(cls, 2, 0, 0.0f, nullptr), 0);
            frames++;
            usleep(200);
        }
        EXPECT_EQ(zov.var(I0).value.i, 5);
        EXPECT_EQ(zov.var(I1).value.i, 9);
    }
    kq_network_deletetransfert(a);
    kq_network_deletetransfert(b);
}

// The driver's binding offers the socket layer's names: registered by its
// import in the order of the driver's list, declared by its script header,
// and called from a compiled script.
TEST_F(kq_network_bind, the_driver_binding_registers_the_11_socket_names)
{
    int n = 0;
    const kq_tzovbinding *table = kq_driver_getbinding(&n);
    std::vector<std::string> found;
    // rfind from position 0 can match only at the start, so this keeps the names that begin with
    // the prefix, in table order.
    for (int i = 0; i < n; i++)
        if (std::string(table[i].name).rfind("kq_driver_network", 0) == 0)
            found.push_back(table[i].name);
    EXPECT_EQ(found, std::vector<std::string>(std::begin(kDriverNames), std::end(kDriverNames)));
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_driver"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_driver_ginstall(), 1);
    for (const char *name : kDriverNames)
        EXPECT_NE(kq_plugin_callbackgetnamedfunction(name), nullptr) << name;
}

TEST_F(kq_network_bind, a_script_calls_the_socket_names_of_the_driver)
{
    int port = kq_testfreeport();
    std::string address = "127.0.0.1," + std::to_string(port);
    char outbox[512] = "ping";
    // Zeroed, so the four bytes received are followed by a terminator and can be compared as a
    // string.
    char inbox[512] = {};
    char text[512] = {};
    kq_testscript s("driver_network.zov");
    ASSERT_NE(s.cls, nullptr);
    // The script gets plain pointers to the address and the buffers. They are declared before it
    // and so outlive it.
    s.named("address").value.p = const_cast<char *>(address.c_str());
    s.named("outbox").value.p = outbox;
    s.named("inbox").value.p = inbox;
    s.named("text").value.p = text;
    // Runs the script from one of its labels. A failed ASSERT_EQ in a lambda leaves only the
    // lambda, so the test itself goes on.
    auto label = [&](const char *name) {
        ASSERT_EQ(kq_zov_execute(s.cls, kq_zov_getlabeladress(s.cls, name), 0, 0.0f, nullptr), 0) << name;
    };
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.named("installed").value.i, 0);
    EXPECT_EQ(s.named("enabled").value.i, 1);
    EXPECT_EQ(s.named("early").value.p, nullptr) << "no client yet";
    ASSERT_NE(s.named("client").value.p, nullptr);
    // One run of the accept label per try, until it has stored a connection or about five seconds
    // are over.
    for (int k = 0; k < 5000 && s.named("server").value.p == nullptr; k++) {
        label("accept");
        usleep(1000);
    }
    ASSERT_NE(s.named("server").value.p, nullptr);
    label("send");
    EXPECT_EQ(s.named("status").value.i, 1);
    EXPECT_EQ(s.named("written").value.i, 4);
    // got stays at 0 or below while no data has arrived; 4 is the length of ping.
    for (int k = 0; k < 5000 && s.named("got").value.i <= 0; k++) {
        label("receive");
        usleep(200);
    }
    EXPECT_EQ(s.named("got").value.i, 4);
    EXPECT_STREQ(inbox, "ping");
    label("close");
    EXPECT_EQ(s.named("after").value.i, 0) << "uninstalled";
    EXPECT_STRNE(text, "");
}

} // namespace
