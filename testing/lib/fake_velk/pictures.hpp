#pragma once
// The pictures the fake serves under /pictures/, for the chat "Pictures":
// good ones in PNG, JPEG and GIF (one wide, one tall), and one of each bad
// kind a picture download must survive: a body over the size cap, picture
// bombs (a small PNG declaring 100,000 x 100,000 pixels, and one of 6,300 x
// 6,300 whose data really inflates to all of them), a page under a
// picture's name, a missing one, a slow one that answers when released
// (POST /__fake/release-pictures), redirects (two hops, more than five, one
// to a file address, and two to another service on this machine: by its
// address and by its address as one decimal number).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_http_server.hpp"

namespace ordyn_testing::fake_velk {

inline constexpr const char* kPicturesChatId = "chat-pictures";
inline constexpr const char* kPicturesPath = "/pictures/";

// The answer for /pictures/{name...} (`name` is the rest of the path, e.g.
// "hop/3"); none when there is no such picture. The slow picture is answered
// by the caller, which holds it first.
std::optional<Reply> picture_reply(std::string_view name, const std::string& base_url);
inline constexpr const char* kSlowPicture = "slow.png";

// The good pictures' bytes, for tests that compare.
std::vector<unsigned char> png_picture(int width, int height);
std::vector<unsigned char> jpeg_picture(int width, int height);
std::vector<unsigned char> gif_picture(int width, int height);
// A PNG of `width` x `height` RGBA pixels, all zero, in a deflate stream of
// long repeats: about 1 KB for every megabyte it inflates to.
std::vector<unsigned char> zeros_picture(int width, int height);

// The stored reply of the chat "Pictures", naming every picture above.
std::string pictures_reply(const std::string& base_url);
// The chat itself, as the world stores it.
nlohmann::json pictures_chat(const std::string& base_url);

}  // namespace ordyn_testing::fake_velk
