// Publishing through the Avahi daemon, with its client library on a thread of its own.
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "announce.h"

namespace quillon::escl {

namespace {

// The object hands its own address to the Avahi callbacks, so it must stay in place while the
// client lives. Once the thread runs, the callbacks use client_, group_ and name_ on it.
class AvahiAnnouncer final : public Announcer {
public:
    explicit AvahiAnnouncer(Announcement a) : announcement_(std::move(a)) {}
    ~AvahiAnnouncer() override {
        // The thread stops first, so no callback runs during the teardown. Freeing the client also
        // frees its entry group, and the poll goes after the client that uses it. The null tests
        // cover a start that failed halfway.
        if (poll_ != nullptr) avahi_threaded_poll_stop(poll_);
        if (client_ != nullptr) avahi_client_free(client_);
        if (poll_ != nullptr) avahi_threaded_poll_free(poll_);
        if (name_ != nullptr) avahi_free(name_);
    }

    bool start(std::string& why) {
        // The name must exist before the client does, since avahi_client_new can already call
        // onClient, and through it publish, before it returns.
        name_ = avahi_strdup(announcement_.name.c_str());
        poll_ = avahi_threaded_poll_new();
        if (poll_ == nullptr) {
            why = "the Avahi client library could not start";
            return false;
        }
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), static_cast<AvahiClientFlags>(0),
                                   &AvahiAnnouncer::onClient, this, &error);
        if (client_ == nullptr) {
            why = std::string("the Avahi daemon is not reachable: ") + avahi_strerror(error);
            return false;
        }
        if (avahi_threaded_poll_start(poll_) < 0) {
            why = "the Avahi client thread could not start";
            return false;
        }
        return true;
    }

private:
    // Runs on the poll's thread, which holds its lock.
    static void onClient(AvahiClient* client, AvahiClientState state, void* self) {
        auto* me = static_cast<AvahiAnnouncer*>(self);
        // Set here because the first call can come before start has stored the client, and publish
        // needs it.
        me->client_ = client;
        if (state == AVAHI_CLIENT_S_RUNNING) me->publish();
        // The host name is unsettled in these states, so the records are withdrawn. The reset
        // empties the group, and the next running state publishes again.
        if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            if (me->group_ != nullptr) avahi_entry_group_reset(me->group_);
        }
    }

    static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
        auto* me = static_cast<AvahiAnnouncer*>(self);
        me->group_ = group;
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another service has the name: the next alternative ("name #2").
            char* next = avahi_alternative_service_name(me->name_);
            avahi_free(me->name_);
            me->name_ = next;
            // publish returns early on a group that has entries, so the reset must come first.
            avahi_entry_group_reset(group);
            me->publish();
        }
    }

    void publish() {
        if (group_ == nullptr) group_ = avahi_entry_group_new(client_, &AvahiAnnouncer::onGroup, this);
        // A group with entries is already published or on its way, so a repeated running state
        // adds nothing twice.
        if (group_ == nullptr || !avahi_entry_group_is_empty(group_)) return;
        AvahiStringList* txt = nullptr;
        // Each add puts its pair at the front, so walking backwards keeps the announcement's
        // order.
        for (auto it = announcement_.txt.rbegin(); it != announcement_.txt.rend(); ++it)
            txt = avahi_string_list_add_pair(txt, it->first.c_str(), it->second.c_str());
        int result = avahi_entry_group_add_service_strlst(
            group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0), name_,
            announcement_.type.c_str(), nullptr, nullptr, static_cast<std::uint16_t>(announcement_.port),
            txt);
        avahi_string_list_free(txt);
        // This clash is reported at once by the daemon, while onGroup hears of one found later on
        // the network. The failed add left the group empty, so the repeated call gets past the
        // test above.
        if (result == AVAHI_ERR_COLLISION) {
            char* next = avahi_alternative_service_name(name_);
            avahi_free(name_);
            name_ = next;
            publish();
            return;
        }
        // The added service is announced only once the group is committed.
        if (result >= 0) avahi_entry_group_commit(group_);
    }

    Announcement announcement_;
    char* name_ = nullptr;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

}  // namespace

std::unique_ptr<Announcer> announce(const Announcement& announcement, std::string& why) {
    auto announcer = std::make_unique<AvahiAnnouncer>(announcement);
    // Returning null destroys the announcer, which releases whatever start had already set up; why
    // holds the reason.
    if (!announcer->start(why)) return nullptr;
    return announcer;
}

}  // namespace quillon::escl
