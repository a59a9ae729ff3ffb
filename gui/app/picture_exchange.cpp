/*
 * Drains the loader's finished answers into the picture store, each becoming an image or a failure
 * reason for its address, then hands the store's new requests to the loader.
 */
#include "app/picture_exchange.hpp"

#include "app/app.hpp"

namespace ordyn_gui::app {

bool exchange_pictures(App& app) {
    auto& store = app.transcript_layout_cache.pictures();
    for (PictureAnswer& answer : app.picture_loader.take_answers()) {
        if (answer.image) {
            store.deliver(answer.url, std::move(answer.image));
        } else {
            store.fail(answer.url, std::move(answer.reason));
        }
    }
    for (std::string& url : store.take_requests()) {
        // This is read on its own line because the call below moves url away, and argument
        // evaluation order is unspecified.
        const bool clicked = store.clicked(url);
        app.picture_loader.load(std::move(url), clicked);
    }
    return store.take_hosts_changed();
}

}  // namespace ordyn_gui::app
