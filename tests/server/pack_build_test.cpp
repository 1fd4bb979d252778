// Quiz packs built by the admin tool from a folder of pictures and a questions file: letters made
// as for the chapters, every bad question refused with its line and nothing published, the
// published pack served and delivered through the push poll with full addresses, and `push
// pack` with its errors.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "engine/ImageBuffer.h"
#include "server/PackBuild.h"
#include "server/Store.h"
#include "server/server_fixture.h"

namespace fs = std::filesystem;
using namespace servertest;

namespace {

// Reads in binary so that pictures and JSON compare byte for byte. A path that cannot be opened
// gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders first and replaces a file that is already there, which the loop over
// bad questions relies on. The unnamed stream closes at the end of its statement, so the bytes are
// on disk before the admin tool is run.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A pack folder inside the server's test folder: two pictures, sun.png and flower.jpg (a real
// JPEG), and the given questions file.
std::string packFolder(const InProcessServer& s, const std::string& name, const std::string& questions) {
    std::string dir = s.dir + "/" + name;
    fs::create_directories(dir);
    // The base names matter: a question that names no files has its pictures found from its
    // picture words, so "sun" and "flower" lead to these two files.
    writePng(dir, "sun.png");
    writeFile(dir + "/flower.jpg", readAll(sourceDir() + "/fuzz/corpus/picture/jpeg_5x4"));
    writeFile(dir + "/questions.txt", questions);
    return dir;
}

// Copies the button texts in their order, so the result stays usable without the JSON document.
// The value must be an array of strings.
std::vector<std::string> lettersOf(const rapidjson::Value& array) {
    std::vector<std::string> out;
    for (const auto& l : array.GetArray()) out.push_back(l.GetString());
    return out;
}

// The first question leaves its pictures to be found by picture word. The second names its files
// and mixes in what the builder must cope with: a lower-case answer, a picture in a subfolder, an
// upper-case extension, a picture already used and a CRLF line end.
const char* kTwoQuestions =
    "# two questions\n"
    "title: Garden\n"
    "SUNFLOWER | sun | flower | A tall plant whose big yellow head follows the daylight.\n"
    "\n"
    "sun hat | Sun | Hat | Worn on the beach against a burn. | art/hat-picture.PNG | sun.png\r\n";

}  // namespace

TEST(PackBuild, letterButtonsAreTheChapterToolsForTheSameSeed) {
    // The chapter tool's letters of level n come from seed n * 2654435761; the same answer,
    // picture words and seed must give the same twelve buttons here.
    rapidjson::Document chapter = parseJson(readAll(sourceDir() + "/Resources/level/chap1.txt"));
    ASSERT_TRUE(chapter.IsArray());
    ASSERT_GE(chapter.Size(), 20u);
    for (rapidjson::SizeType i = 0; i < chapter.Size(); ++i) {
        // A level is an array with the answer at 2, the twelve buttons at 3 and the picture words
        // at 4 and 5.
        const auto& level = chapter[i];
        // Spaces are dropped because no button carries one: "SUN HAT" is passed on as "SUNHAT".
        std::string answer = level[2].GetString(), letters;
        for (char c : answer)
            if (c != ' ') letters += c;
        // The answer always goes into the list of words to hide, but a picture word only from
        // three letters up. The list has to follow the chapter tool's rule, or the buttons made
        // here would differ from the stored ones.
        std::vector<std::string> hidden = {letters};
        for (int w = 4; w <= 5; ++w)
            if (level[w].GetStringLength() >= 3) hidden.push_back(level[w].GetString());
        std::vector<std::string> made;
        // The product is taken in 64 bits and cut to its low 32. For level 2 it is 5308871522,
        // less 4294967296, which leaves the seed 1013904226.
        uint32_t seed = static_cast<uint32_t>((i + 1) * 2654435761ull);
        ASSERT_TRUE(glimzo::server::candidateLetters(letters, hidden, seed, &made)) << answer;
        // Compares the order of the buttons as well as the letters, so a change in how the seed is
        // used shows up here even if the same letters come out.
        EXPECT_EQ(lettersOf(level[3]), made) << "level " << i + 1 << " " << answer;
    }
}

TEST(PackBuild, aGoodFolderIsPublishedRecordedAndDeliveredWithFullAddresses) {
    InProcessServer s;
    std::string dir = packFolder(s, "garden", kTwoQuestions);
    fs::create_directories(dir + "/art");
    writePng(dir + "/art", "hat-picture.PNG");
    std::string out, err;
    ASSERT_EQ(0, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << err;
    EXPECT_EQ("1\n", out) << "the id alone";
    EXPECT_EQ("", err);

    std::string list;
    ASSERT_EQ(0, s.admin({"pack", "list"}, &list));
    EXPECT_NE(std::string::npos, list.find("1\t2\tGarden\tpacks/1/pack.json\t")) << list;

    std::string doc = readAll(s.media + "/packs/1/pack.json");
    rapidjson::Document pack = parseJson(doc);
    ASSERT_EQ(2u, pack["arr"].Size());
    const auto& q1 = pack["arr"][0];
    const auto& q2 = pack["arr"][1];
    ASSERT_EQ(7u, q1.Size());
    // Picture references relative to the document itself, next to which the pictures lie.
    EXPECT_STREQ("sun.png", q1[0].GetString());
    EXPECT_STREQ("flower.jpg", q1[1].GetString());
    EXPECT_STREQ("SUNFLOWER", q1[2].GetString());
    EXPECT_STREQ("SUN", q1[4].GetString());
    EXPECT_STREQ("FLOWER", q1[5].GetString());
    EXPECT_STREQ("A tall plant whose big yellow head follows the daylight.", q1[6].GetString());
    // Lower-case answers are taken in upper case; a picture used twice is published once.
    EXPECT_STREQ("hat-picture.png", q2[0].GetString());
    EXPECT_STREQ("sun.png", q2[1].GetString());
    EXPECT_STREQ("SUN HAT", q2[2].GetString());
    for (const auto* q : {&q1, &q2}) {
        std::vector<std::string> letters = lettersOf((*q)[3]);
        EXPECT_EQ(12u, letters.size());
        EXPECT_TRUE(glimzo::server::spellable((*q)[2].GetString(), letters));
    }
    EXPECT_EQ(readAll(dir + "/flower.jpg"), readAll(s.media + "/packs/1/flower.jpg"));
    EXPECT_EQ(4u, static_cast<size_t>(std::distance(fs::directory_iterator(s.media + "/packs/1"),
                                                    fs::directory_iterator())));

    // Built again: a new pack in its own folder, with the same letters (seeded by folder and
    // question, not by chance).
    ASSERT_EQ(0, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << err;
    EXPECT_EQ("2\n", out);
    rapidjson::Document again = parseJson(readAll(s.media + "/packs/2/pack.json"));
    EXPECT_EQ(lettersOf(q1[3]), lettersOf(again["arr"][0][3]));
    EXPECT_STREQ("sun.png", again["arr"][0][0].GetString());

    // Queued to every device, with pack 2 linked behind it, and polled.
    ASSERT_EQ(0, s.admin({"push", "queue", "1", "--to", "all", "--link", "2"}, &out, &err)) << err;
    ASSERT_TRUE(s.start());
    std::string body;
    ASSERT_EQ(200, s.get("/glimzo/push/poll?device=desk-1&wait=0", &body));
    rapidjson::Document answer = parseJson(body);
    EXPECT_STREQ("Garden", answer["title"].GetString());
    EXPECT_STREQ("4 new puzzles to play", answer["message"].GetString());
    rapidjson::Document note = parseJson(answer["notification"].GetString());
    const rapidjson::Value& data = note["notification"]["payload"]["additionalData"];
    EXPECT_STREQ("4", data["size"].GetString()) << "the linked pack's questions are counted";
    std::string prefix = "http://127.0.0.1:" + std::to_string(s.port);
    EXPECT_EQ(prefix + "/media/packs/2/pack.json", std::string(data["link"].GetString()));
    std::string linked;
    ASSERT_EQ(200, s.get("/media/packs/2/pack.json", &linked));
    EXPECT_EQ(readAll(s.media + "/packs/2/pack.json"), linked);
    // The linked document's references, taken against its own address, reach its pictures.
    const rapidjson::Document linkedDoc = parseJson(linked);
    for (const auto& q : linkedDoc["arr"].GetArray())
        for (int i = 0; i < 2; ++i) {
            std::string picture;
            EXPECT_EQ(200, s.get(std::string("/media/packs/2/") + q[i].GetString(), &picture)) << q[i].GetString();
            EXPECT_EQ(readAll(s.media + "/packs/2/" + q[i].GetString()), picture);
        }
    rapidjson::Document delivered = parseJson(data["quesArray"].GetString());
    for (const auto& q : delivered["arr"].GetArray())
        for (int i = 0; i < 2; ++i) {
            std::string url = q[i].GetString(), picture;
            ASSERT_EQ(0u, url.rfind(prefix + "/media/packs/1/", 0)) << url;
            EXPECT_EQ(200, s.get(url.substr(prefix.size()), &picture)) << url;
            EXPECT_EQ(readAll(s.media + url.substr(prefix.size() + 6)), picture) << url;
        }
}

TEST(PackBuild, aBadQuestionStopsTheBuildWithItsLineAndPublishesNothing) {
    InProcessServer s;
    std::string dir = packFolder(s, "bad", "");
    writeFile(dir + "/fake.png", "hello, not a picture");
    std::string huge = readAll(writePng(dir, "huge.png"));
    huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;  // 5000 pixels wide
    writeFile(dir + "/huge.png", huge);
    writeFile(dir + "/big.png", readAll(dir + "/sun.png") + std::string(4 * 1024 * 1024, '\0'));
    writeFile(s.dir + "/outside.png", readAll(dir + "/sun.png"));
    const std::string bar = readAll(sourceDir() + "/Resources/res/word_bar.png");
    writeFile(dir + "/cut.png", bar.substr(0, bar.size() / 2));
    const std::string flower = readAll(dir + "/flower.jpg");
    writeFile(dir + "/cut.jpg", flower.substr(0, flower.size() * 2 / 3));
    fs::create_symlink(s.dir + "/outside.png", dir + "/link.png");
    std::string many;
    for (int i = 0; i < 101; ++i) {
        std::string answer;
        for (int n = i; answer.size() < 3; n /= 10) answer += static_cast<char>('A' + n % 10);
        many += answer + " | sun | flower | A thing.\n";
    }
    const std::string ok = "SUNFLOWER | sun | flower | A tall plant.";
    struct Case {
        std::string questions, reason;
    };
    const std::vector<Case> cases = {
        {"", "no questions"},
        {"# only a comment\n\n", "no questions"},
        {"SUNFLOWER | sun | flower\n", "line 1: expected ANSWER"},
        {ok + " | sun.png\n", "line 1: expected ANSWER | PICTURE WORD 1 | PICTURE WORD 2 | MEANING [| PICTURE FILE 1 "
                              "| PICTURE FILE 2], found 5 fields"},
        {"#\nSUN-FLOWER | sun | flower | A plant.\n", "line 2: the answer may hold only the letters A-Z"},
        {"SUN  FLOWER | sun | flower | A plant.\n", "line 1: the answer may hold only"},
        {"S\xc3\x9cN | sun | flower | A plant.\n", "line 1: the answer may hold only"},
        {"ABCDEFGHIKLMN | sun | flower | A plant.\n", "line 1: ABCDEFGHIKLMN has 13 letters"},
        {"SUNFLOWER | sun/x | flower | A plant.\n", "line 1: picture word 1 must be"},
        {"SUNFLOWER | sun | flower |\n", "line 1: the meaning must be 1 to 89 characters"},
        {"SUNFLOWER | sun | flower | " + std::string(90, 'x') + "\n", "line 1: the meaning must be 1 to 89"},
        {"SUNFLOWER | sun | flower | Every sunflower is tall.\n", "line 1: the meaning gives SUNFLOWER away"},
        {"SUNFLOWER | sun | flower | It turns to the suns.\n", "line 1: the meaning names the picture word SUN"},
        {"SUNFLOWER | moon | flower | A plant.\n", "line 1: no picture moon.png or moon.jpg"},
        {ok + " | ../outside.png | flower.jpg\n", "line 1: picture file 1 '../outside.png' is not a plain file name"},
        {ok + " | sun.png | /etc/passwd\n", "line 1: picture file 2 '/etc/passwd' is not a plain file name"},
        {ok + " | link.png | flower.jpg\n", "line 1: no picture link.png"},
        {ok + " | fake.png | flower.jpg\n", "line 1: picture fake.png: 20 bytes are not a PNG or JPEG picture"},
        {ok + " | huge.png | flower.jpg\n", "line 1: picture huge.png: picture of 5000 x 1 refused"},
        {ok + " | big.png | flower.jpg\n", "line 1: picture big.png is larger than 4 MiB"},
        // A header that checks out is not enough: the game would decode a cut file to nothing.
        {ok + " | cut.png | flower.jpg\n", "line 1: picture cut.png: the PNG is damaged or cut short"},
        {ok + " | sun.png | cut.jpg\n", "line 1: picture cut.jpg: the JPEG is damaged or cut short"},
        {"AAAAAAAAAAAA | sun | flower | Twelve of one.\n", "line 1: no order of the letter buttons hides"},
        {ok + "\nsunflower | sun | flower | Tall.\n", "line 2: SUNFLOWER is asked already at line 1"},
        {"title: A\ntitle: B\n", "line 2: a second title line"},
        {"title:\n", "line 1: the title must be 1 to 100 characters"},
        {"SUNFLOWER | sun | flower | A pl\xffnt.\n", "line 1: not UTF-8 text"},
        {"SUNFLOWER | sun | flo\x01wer | A plant.\n", "line 1: holds a control character"},
        {many, "line 101: more than 100 questions"},
    };
    for (const Case& c : cases) {
        writeFile(dir + "/questions.txt", c.questions);
        std::string out, err;
        EXPECT_EQ(2, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << c.reason;
        EXPECT_EQ("", out) << c.reason;
        EXPECT_EQ(0u, err.rfind("error: " + dir + "/questions.txt: ", 0)) << err;
        EXPECT_NE(std::string::npos, err.find(c.reason)) << "wanted: " << c.reason << "\ngot: " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
    std::string out, err;
    EXPECT_EQ(2, s.admin({"pack", "build", s.dir + "/no-such-folder", "--media", s.media}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("is not a folder")) << err;
    fs::remove(dir + "/questions.txt");
    EXPECT_EQ(2, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("cannot read " + dir + "/questions.txt")) << err;

    std::string list;
    ASSERT_EQ(0, s.admin({"pack", "list"}, &list));
    EXPECT_EQ(1, std::count(list.begin(), list.end(), '\n')) << "nothing recorded:\n" << list;
    EXPECT_FALSE(fs::exists(s.media + "/packs/1")) << "nothing published";

    // Twelve letters fill every button and still build.
    writeFile(dir + "/questions.txt", "ABCDEFGHIKLM | sun | flower | Twelve letters.\n");
    ASSERT_EQ(0, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << err;
    rapidjson::Document pack = parseJson(readAll(s.media + "/packs/" + out.substr(0, out.size() - 1) + "/pack.json"));
    std::vector<std::string> letters = lettersOf(pack["arr"][0][3]);
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M"}), letters);
}

namespace {

// A JPEG of `width` x `height` in one colour, written with libjpeg.
std::string jpegOf(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3, 200);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

std::pair<int, int> sizeOf(const std::string& bytes) {
    engine::ImageBuffer::Format format;
    int w = 0, h = 0;
    EXPECT_TRUE(engine::ImageBuffer::probe(bytes.data(), bytes.size(), &format, &w, &h));
    return {w, h};
}

}  // namespace

TEST(PackBuild, picturesLargerThanTheGameShowsThemArePublishedScaledDown) {
    InProcessServer s;
    std::string dir = packFolder(s, "wide", "SUNFLOWER | sun | flower | A tall plant. | bar.png | wide.jpg\n"
                                            "SUN HAT | sun | hat | Worn at the beach. | sun.png | tall.jpg\n");
    writeFile(dir + "/bar.png", readAll(sourceDir() + "/Resources/res/word_bar.png"));  // 716 x 150
    writeFile(dir + "/wide.jpg", jpegOf(1200, 300));
    writeFile(dir + "/tall.jpg", jpegOf(512, 2048));
    std::string out, err;
    ASSERT_EQ(0, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << err;
    const std::string folder = s.media + "/packs/1/";
    EXPECT_EQ((std::pair<int, int>(512, 107)), sizeOf(readAll(folder + "bar.png")));
    EXPECT_EQ((std::pair<int, int>(512, 128)), sizeOf(readAll(folder + "wide.jpg")));
    EXPECT_EQ((std::pair<int, int>(128, 512)), sizeOf(readAll(folder + "tall.jpg")));
    EXPECT_EQ(readAll(dir + "/sun.png"), readAll(folder + "sun.png")) << "a small picture is published as it is";
    // The scaled pictures decode whole, as the game will read them.
    for (const char* name : {"bar.png", "wide.jpg", "tall.jpg"}) {
        engine::ImageBuffer picture;
        EXPECT_TRUE(picture.decode(readAll(folder + name).data(), readAll(folder + name).size())) << name;
    }
    // The transparent corners of the bar stay transparent.
    engine::ImageBuffer scaled;
    ASSERT_TRUE(scaled.decode(readAll(folder + "bar.png").data(), readAll(folder + "bar.png").size()));
    EXPECT_EQ(0, scaled.pixels()[3]) << "top-left pixel's alpha";
}

TEST(PackBuild, aMediaFolderThatCannotBeWrittenIsAFileFailure) {
    InProcessServer s;
    std::string dir = packFolder(s, "garden", "SUNFLOWER | sun | flower | A tall plant.\n");
    writeFile(s.dir + "/a-file", "not a folder");
    std::string out, err;
    EXPECT_EQ(1, s.admin({"pack", "build", dir, "--media", s.dir + "/a-file"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("cannot write the pack into")) << err;
    std::string list;
    ASSERT_EQ(0, s.admin({"pack", "list"}, &list));
    EXPECT_EQ(1, std::count(list.begin(), list.end(), '\n')) << "nothing recorded:\n" << list;
}

TEST(PackBuild, pushPackQueuesTheNotificationOrSaysWhyNot) {
    InProcessServer s;
    std::string dir = packFolder(s, "garden", "SUNFLOWER | sun | flower | A tall plant.\n");
    std::string out, err;
    ASSERT_EQ(0, s.admin({"pack", "build", dir, "--media", s.media}, &out, &err)) << err;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"push", "queue", "7", "--to", "all"}, 3, "no pack 7"},
        {{"push", "queue", "x", "--to", "all"}, 2, "is not a pack id"},
        {{"push", "queue", "1"}, 2, "--to is needed"},
        {{"push", "queue", "1", "--to", "a/b"}, 2, "--to must be all or a device id"},
        {{"push", "queue", "1", "--to", std::string(65, 'd')}, 2, "--to must be all or a device id"},
        {{"push", "queue", "1", "--to", "all", "--link", "9"}, 3, "no pack 9"},
        {{"push", "queue", "1", "--to", "all", "--link", "1"}, 2, "--link names the pack itself"},
        {{"push", "queue", "1", "--to", "all", "--title", ""}, 2, "--title must not be empty"},
        // The title reaches the poll's JSON answer: bytes that are not UTF-8 would make it invalid.
        {{"push", "queue", "1", "--to", "all", "--title", "Fl\xffwers"}, 2, "--title is not UTF-8 text"},
        {{"push", "queue", "1", "--to", "all", "--title", "Fl\xc3wers"}, 2, "--title is not UTF-8 text"},
        {{"push", "queue", "1", "--to", "all", "--colour", "red"}, 2, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, s.admin(c.args, &out, &err)) << c.says;
        EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    }
    std::string error;
    auto store = glimzo::server::Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->pushQueue(true).empty()) << "nothing queued by a refused command";

    ASSERT_EQ(0, s.admin({"push", "queue", "1", "--to", "desk-7", "--title", "Flowers"}, &out, &err)) << err;
    EXPECT_EQ("1\n", out);
    EXPECT_NE(std::string::npos, err.find("warning: device desk-7 has not reported itself")) << err;
    auto pending = store->pendingPushes("desk-7");
    ASSERT_EQ(1u, pending.size());
    EXPECT_TRUE(store->pendingPushes("desk-8").empty());
    EXPECT_EQ("Flowers", pending[0].title);
    EXPECT_EQ("1 new puzzle to play", pending[0].message);
    rapidjson::Document n = parseJson(pending[0].payload);
    const rapidjson::Value& payload = n["notification"]["payload"];
    EXPECT_STREQ("Flowers", payload["title"].GetString());
    EXPECT_STREQ("1", payload["additionalData"]["size"].GetString());
    EXPECT_STREQ("", payload["additionalData"]["link"].GetString());
    // The queued copy names the pictures from the media root, the file beside them relative to itself.
    rapidjson::Document queued = parseJson(payload["additionalData"]["quesArray"].GetString());
    rapidjson::Document file = parseJson(readAll(s.media + "/packs/1/pack.json"));
    ASSERT_EQ(file["arr"].Size(), queued["arr"].Size());
    for (rapidjson::SizeType q = 0; q < file["arr"].Size(); ++q) {
        ASSERT_EQ(file["arr"][q].Size(), queued["arr"][q].Size());
        for (rapidjson::SizeType i = 0; i < file["arr"][q].Size(); ++i) {
            if (i == 3) continue;
            std::string expected = std::string(i < 2 ? "packs/1/" : "") + file["arr"][q][i].GetString();
            EXPECT_EQ(expected, queued["arr"][q][i].GetString());
        }
    }
}
