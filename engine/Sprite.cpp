#include "engine/Sprite.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

// --- SpriteFrame

RefPtr<SpriteFrame> SpriteFrame::create(RefPtr<Texture> texture, const Rect& rect, bool rotated, const Vec2& offset,
                                        const Size& originalSize) {
    auto f = makeRef<SpriteFrame>();
    f->texture_ = std::move(texture);
    f->rect_ = rect;
    f->rotated_ = rotated;
    f->offset_ = offset;
    // Both sides must be positive, otherwise the frame counts as untrimmed and takes the size of
    // its rect; the default Size() ends up here.
    f->originalSize_ = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
    return f;
}

// --- Property-list reading

namespace {

// Every number in a string such as "{{2,4},{30,40}}".
std::vector<double> numbersIn(const std::string& s) {
    // Braces and commas only separate, their nesting is not checked: "{{2,4},{30,40}}" and "2 4 30
    // 40" both give 2, 4, 30, 40. Callers must check how many numbers came back.
    std::vector<double> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // A lone sign or dot starts like a number but strtod consumes nothing; without this
            // return the loop would never advance.
            if (end == p) return {};
            out.push_back(v);
            p = end;
        } else if (*p == '{' || *p == '}' || *p == ',' || *p == ' ') {
            ++p;
        } else {
            return {};  // anything else makes the value unreadable
        }
    }
    return out;
}

// The value element that follows <key>name</key> inside a <dict>.
pugi::xml_node dictValue(const pugi::xml_node& dict, const char* name) {
    // The first matching key wins. A null dict has no children and so gives a null node, which
    // lets callers chain lookups without checking each step.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
        if (std::string(k.child_value()) == name) return k.next_sibling();
    return pugi::xml_node();
}

// Writes out only on success, so a caller can preset a default and ignore the result.
bool readNumber(const pugi::xml_node& v, double& out) {
    if (!v) return false;
    std::string n = v.name();
    if (n != "integer" && n != "real" && n != "string") return false;
    std::vector<double> nums = numbersIn(v.child_value());
    if (nums.size() != 1) return false;
    out = nums[0];
    return true;
}

bool readBool(const pugi::xml_node& v, bool fallback) {
    if (!v) return fallback;
    std::string n = v.name();
    if (n == "true") return true;
    if (n == "false") return false;
    // Text counts as true when it starts with a non-zero integer or is exactly "true"; other text,
    // "yes" included, is false and does not give the fallback.
    if (n == "integer" || n == "string") return std::atoi(v.child_value()) != 0 || std::string(v.child_value()) == "true";
    return fallback;
}

// Unlike readNumber, this may overwrite out even when it returns false, so its content counts only
// after true.
bool readVector(const pugi::xml_node& v, size_t count, std::vector<double>& out) {
    if (!v || std::string(v.name()) != "string") return false;
    out = numbersIn(v.child_value());
    return out.size() == count;
}

// Keeps the trailing slash so a file name can be appended directly: "ui/a.plist" gives "ui/", and
// a bare name gives an empty string.
std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SpriteSheetCache& SpriteSheetCache::getInstance() {
    // Allocated once and never deleted, so no static destructor releases the cached frames and
    // their textures at exit.
    static SpriteSheetCache* instance = new SpriteSheetCache();
    return *instance;
}

int SpriteSheetCache::loadSheet(const std::string& plistFile, const std::string& textureFile) {
    bool ok = false;
    std::string xml = FileUtils::getInstance().readText(plistFile, &ok);
    if (!ok) {
        log("sprite sheet \"%s\": cannot read the file", plistFile.c_str());
        return 0;
    }
    std::string texName = textureFile;
    // An explicit textureFile is used as given; only a name from the metadata is taken relative to
    // the sheet's folder. XML that does not parse is passed over here, since
    // addSpriteFramesWithXml parses it again and logs the error.
    if (texName.empty()) {
        pugi::xml_document doc;
        if (doc.load_string(xml.c_str())) {
            pugi::xml_node meta = dictValue(doc.child("plist").child("dict"), "metadata");
            for (const char* key : {"textureFileName", "realTextureFileName"}) {
                pugi::xml_node v = dictValue(meta, key);
                if (v && *v.child_value()) {
                    texName = directoryOf(plistFile) + v.child_value();
                    break;
                }
            }
        }
        if (texName.empty()) {
            size_t dot = plistFile.find_last_of('.');
            // Last resort: "ui/cards.plist" becomes "ui/cards.png".
            texName = (dot == std::string::npos ? plistFile : plistFile.substr(0, dot)) + ".png";
        }
    }
    RefPtr<Texture> texture = TextureCache::getInstance().addImage(texName);
    if (!texture) {
        log("sprite sheet \"%s\": no texture, no frames loaded", plistFile.c_str());
        return 0;
    }
    return addSpriteFramesWithXml(xml, texture, plistFile);
}

int SpriteSheetCache::addSpriteFramesWithXml(const std::string& xml, RefPtr<Texture> texture, const std::string& what) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
    if (!parsed) {
        log("sprite sheet \"%s\": not valid XML (%s at offset %ld), no frames loaded", what.c_str(),
            parsed.description(), static_cast<long>(parsed.offset));
        return 0;
    }
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node frames = dictValue(root, "frames");
    if (!root || !frames || std::string(frames.name()) != "dict") {
        log("sprite sheet \"%s\": no frames dictionary, no frames loaded", what.c_str());
        return 0;
    }
    if (!texture) {
        log("sprite sheet \"%s\": no texture, no frames loaded", what.c_str());
        return 0;
    }
    // Frames are gathered here first and reach the cache only after the loop. A bad entry is
    // skipped on its own and does not discard the rest of the sheet.
    std::vector<std::pair<std::string, RefPtr<SpriteFrame>>> parsedFrames;
    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        std::string name = k.child_value();
        pugi::xml_node d = k.next_sibling();
        if (!d || std::string(d.name()) != "dict" || name.empty()) {
            log("sprite sheet \"%s\": frame \"%s\" is not a dictionary, skipped", what.c_str(), name.c_str());
            continue;
        }
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        std::vector<double> v;
        double x, y, w, h;
        // The two spellings of each key are tried in turn. v is reused for every vector, so the
        // rectangle has to be copied out before the offset is read.
        if (readVector(dictValue(d, "frame"), 4, v) || readVector(dictValue(d, "textureRect"), 4, v)) {
            rect = Rect(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
            // Either key being true is enough to mark the frame as turned.
            rotated = readBool(dictValue(d, "rotated"), false) || readBool(dictValue(d, "textureRotated"), false);
            if (readVector(dictValue(d, "offset"), 2, v) || readVector(dictValue(d, "spriteOffset"), 2, v))
                offset = Vec2(float(v[0]), float(v[1]));
            if (readVector(dictValue(d, "sourceSize"), 2, v) || readVector(dictValue(d, "spriteSourceSize"), 2, v))
                original = Size(float(v[0]), float(v[1]));
        } else if (readNumber(dictValue(d, "x"), x) && readNumber(dictValue(d, "y"), y) &&
                   readNumber(dictValue(d, "width"), w) && readNumber(dictValue(d, "height"), h)) {
            // The oldest layout: plain numbers.
            rect = Rect(float(x), float(y), float(w), float(h));
            // These stay zero when their keys are missing; a zero original size makes
            // SpriteFrame::create fall back to the rect's size.
            double ox = 0, oy = 0, ow = 0, oh = 0;
            readNumber(dictValue(d, "offsetX"), ox);
            readNumber(dictValue(d, "offsetY"), oy);
            readNumber(dictValue(d, "originalWidth"), ow);
            readNumber(dictValue(d, "originalHeight"), oh);
            offset = Vec2(float(ox), float(oy));
            // The sign of the original size is dropped, so -64 is taken as 64.
            original = Size(float(std::abs(ow)), float(std::abs(oh)));
        } else {
            log("sprite sheet \"%s\": frame \"%s\" has no readable rectangle, skipped", what.c_str(), name.c_str());
            continue;
        }
        // The region the frame occupies in the texture (turned frames swap width and height).
        float rw = rotated ? rect.size.height : rect.size.width;
        float rh = rotated ? rect.size.width : rect.size.height;
        // Example: a 30x40 rect at (2,4) that is rotated covers x 2 to 42 and y 4 to 34, so it is
        // refused on a texture 40 wide, while unrotated it would reach only x 32.
        if (rect.size.width <= 0 || rect.size.height <= 0 || rect.minX() < 0 || rect.minY() < 0 ||
            rect.minX() + rw > texture->width() || rect.minY() + rh > texture->height()) {
            log("sprite sheet \"%s\": frame \"%s\" lies outside the %dx%d texture, skipped", what.c_str(),
                name.c_str(), texture->width(), texture->height());
            continue;
        }
        parsedFrames.emplace_back(name, SpriteFrame::create(texture, rect, rotated, offset, original));
    }
    // A name already in the cache is replaced, and among duplicates in one sheet the last wins.
    // The returned number still counts each duplicate.
    for (auto& f : parsedFrames) frames_[f.first] = f.second;
    return static_cast<int>(parsedFrames.size());
}

// The pointer is borrowed: replacing the name or calling removeAll drops the cache's reference, so
// a caller that keeps the frame needs its own RefPtr.
SpriteFrame* SpriteSheetCache::getSpriteFrame(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteSheetCache::addSpriteFrame(const std::string& name, RefPtr<SpriteFrame> frame) {
    // A null frame is ignored and leaves an existing entry in place, so a null from getSpriteFrame
    // means the name is absent.
    if (frame) frames_[name] = std::move(frame);
}

void SpriteSheetCache::removeAll() { frames_.clear(); }

// --- Sprite

RefPtr<Sprite> Sprite::create() {
    auto s = makeRef<Sprite>();
    // The other factories go through here, so each sprite starts anchored at its centre.
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    return s;
}

RefPtr<Sprite> Sprite::create(const std::string& file) {
    auto s = create();
    s->setTexture(file);
    return s;
}

RefPtr<Sprite> Sprite::createWithTexture(RefPtr<Texture> texture) {
    auto s = create();
    s->setTexture(std::move(texture));
    return s;
}

RefPtr<Sprite> Sprite::createWithTexture(RefPtr<Texture> texture, const Rect& rect) {
    auto s = create();
    s->setTexture(std::move(texture));
    // Must follow setTexture, which resets the rectangle to the whole picture.
    s->setTextureRect(rect);
    return s;
}

RefPtr<Sprite> Sprite::createFromFrame(const std::string& name) {
    auto s = create();
    s->setSpriteFrame(name);
    return s;
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(RefPtr<SpriteFrame> frame) {
    auto s = create();
    s->setSpriteFrame(std::move(frame));
    return s;
}

bool Sprite::setTexture(const std::string& file) {
    RefPtr<Texture> t = TextureCache::getInstance().addImage(file);
    if (!t) {
        // Only the texture is dropped; the content size and rectangles keep their previous values.
        texture_ = nullptr;  // the cache logged the file name
        return false;
    }
    setTexture(t);
    return true;
}

void Sprite::setTexture(RefPtr<Texture> texture) {
    texture_ = std::move(texture);
    rotated_ = false;
    if (texture_) {
        rect_ = Rect(0, 0, float(texture_->width()), float(texture_->height()));
        Size points = texture_->pointSize();
        drawRect_ = Rect(0, 0, points.width, points.height);
        setContentSize(points);
    }
}

void Sprite::setTextureRect(const Rect& rect) {
    rect_ = rect;
    rotated_ = false;
    // The rectangle is in pixels; the sprite lays out in points.
    float scale = texture_ ? texture_->contentScale() : 1;
    drawRect_ = Rect(0, 0, rect.size.width / scale, rect.size.height / scale);
    setContentSize(drawRect_.size);
}

void Sprite::setSpriteFrame(RefPtr<SpriteFrame> frame) {
    if (!frame) return;
    texture_ = frame->texture();
    rect_ = frame->rect();
    rotated_ = frame->isRotated();
    Size orig = frame->originalSize();
    // Centres the trimmed rect in the untrimmed size, then shifts it by the offset. A 60x40 rect
    // from a 100x80 original with offset (5,-10) lands at (20+5, 20-10) = (25,10), while the
    // content size stays 100x80.
    drawRect_ = Rect((orig.width - rect_.size.width) / 2 + frame->offset().x,
                     (orig.height - rect_.size.height) / 2 + frame->offset().y, rect_.size.width, rect_.size.height);
    setContentSize(orig);
}

bool Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = SpriteSheetCache::getInstance().getSpriteFrame(name);
    if (!f) {
        log("sprite frame \"%s\" is not in the frame cache", name.c_str());
        return false;
    }
    setSpriteFrame(RefPtr<SpriteFrame>(f));
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world) {
    if (!texture_) return;
    Rect dst = drawRect_;
    // Mirrored across the content's middle (a negative extent swaps the quad's corners).
    if (flipX_) dst = Rect(contentSize().width - dst.minX(), dst.minY(), -dst.size.width, dst.size.height);
    if (flipY_) dst = Rect(dst.minX(), contentSize().height - dst.minY(), dst.size.width, -dst.size.height);
    renderer.drawTexture(texture_.get(), rect_, dst, world, Color4B(color(), displayedOpacity()), rotated_);
}

}  // namespace engine
