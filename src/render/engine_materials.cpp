// The engine adapter: textures and materials.

#include "render/engine_state.h"

#include <algorithm>

namespace voxmire::render {

using namespace engine_detail;

// ---------------------------------------------------------------- Textures

int Engine::CreateTexture(int number, int width, int height) {
    State& s = *state_;
    // Sizes of zero or less are refused before the casts to unsigned below, where -1 would turn
    // into 4294967295.
    if (!s.scene || width <= 0 || height <= 0) return kFailedNumber;
    const auto n = s.textures.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        TextureRecord record;
        // TU_AUTOMIPMAP has the smaller mip levels made from the top one, so this method and
        // UploadTexture write only the full-size picture.
        record.texture = Ogre::TextureManager::getSingleton().createManual(
            s.UniqueName("texture", *n), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, static_cast<unsigned>(width),
            static_cast<unsigned>(height), Ogre::MIP_DEFAULT, Ogre::PF_BYTE_RGBA,
            Ogre::TU_DEFAULT | Ogre::TU_AUTOMIPMAP);
        // A new texture starts transparent black rather than with whatever the driver had.
        platform::Rgba8Image blank(width, height);
        // The PixelBox only points at the blank image's memory, so the image has to live until the
        // blit has copied it.
        record.texture->getBuffer()->blitFromMemory(Ogre::PixelBox(static_cast<Ogre::uint32>(width),
                                                                   static_cast<Ogre::uint32>(height), 1,
                                                                   Ogre::PF_BYTE_RGBA, blank.pixels.data()));
        // The record enters the table only once the texture is made and filled; a failure before
        // this leaves no entry under the number.
        s.textures.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::UploadTexture(int texture, const platform::Rgba8Image& picture) {
    auto* r = state_->textures.Find(texture);
    // The picture must match the texture in both sides and carry exactly four bytes a pixel: 16 by
    // 16 needs 1024 bytes. The blit trusts the box's sides, so a shorter array would be read past
    // its end. The cast makes the product a std::size_t rather than an int.
    if (!r || picture.width != static_cast<int>(r->texture->getWidth()) ||
        picture.height != static_cast<int>(r->texture->getHeight()) ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return false;
    }
    try {
        // PixelBox takes a pointer to changeable bytes, hence the const_cast; as the source of a
        // blit the picture is only read.
        r->texture->getBuffer()->blitFromMemory(
            Ogre::PixelBox(static_cast<Ogre::uint32>(picture.width), static_cast<Ogre::uint32>(picture.height), 1,
                           Ogre::PF_BYTE_RGBA, const_cast<std::uint8_t*>(picture.pixels.data())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int Engine::LoadTexture(int number, const std::string& fileName) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.textures.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName)) return kFailedNumber;
        TextureRecord record;
        // OGRE keeps loaded textures by name, so two numbers loaded from one file share one
        // texture, and an upload through either number shows in both.
        record.texture = Ogre::TextureManager::getSingleton().load(fileName, Ogre::RGN_DEFAULT);
        if (!record.texture) return kFailedNumber;
        s.textures.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::TextureExists(int texture) const { return state_->textures.Contains(texture); }

int Engine::TextureWidth(int texture) const {
    const auto* r = state_->textures.Find(texture);
    return r ? static_cast<int>(r->texture->getWidth()) : 0;
}

int Engine::TextureHeight(int texture) const {
    const auto* r = state_->textures.Find(texture);
    return r ? static_cast<int>(r->texture->getHeight()) : 0;
}

Handle Engine::TextureHandle(int texture) const {
    // 0 is the handle for "no such texture".
    return TextureExists(texture) ? MakeHandle(Kind::Texture, texture) : 0;
}

// ---------------------------------------------------------------- Materials

int Engine::CreateMaterial(int number, Handle texture) {
    State& s = *state_;
    // The handle must resolve to a texture record; a null result ends in the failure number before
    // a material number is asked for.
    auto* t = s.Resolve(s.textures, texture, Kind::Texture);
    if (!s.scene || !t) return kFailedNumber;
    const auto n = s.materials.NumberFor(number);
    if (!n) return kFailedNumber;
    MaterialRecord record;
    record.material = Ogre::MaterialManager::getSingleton().create(s.UniqueName("material", *n), Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = record.material->getTechnique(0)->getPass(0);
    // The vertex colour stands in for the pass's own ambient and diffuse colours, so a mesh drawn
    // with this material needs a colour in its vertices.
    pass->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE);
    // This is texture unit 0, the one SetMaterialTexture later points at another texture.
    pass->createTextureUnitState()->setTexture(t->texture);
    // Filtering belongs to texture units in OGRE, so this comes after the unit is created.
    s.ApplyFiltering(record.material.get());
    record.material->load();
    s.materials.Insert(*n, std::move(record));
    return *n;
}

bool Engine::MaterialExists(int material) const { return state_->materials.Contains(material); }

bool Engine::SetMaterialBlending(int material, Blending blending) {
    auto* r = state_->materials.Find(material);
    if (!r) return false;
    Ogre::Pass* pass = r->material->getTechnique(0)->getPass(0);
    // Without depth writes, a see-through surface does not hide what is drawn behind it later. The
    // blending also makes the material count as transparent, which moves its parts to the
    // see-through queue when RenderFrame next sorts them.
    if (blending == Blending::Alpha) {
        pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
        pass->setDepthWriteEnabled(false);
    } else {
        // Both settings are put back together; with depth writes left off, an opaque surface could
        // be painted over by things farther away.
        pass->setSceneBlending(Ogre::SBT_REPLACE);
        pass->setDepthWriteEnabled(true);
    }
    return true;
}

bool Engine::MaterialBlends(int material) const {
    const auto* r = state_->materials.Find(material);
    return r && r->material->getTechnique(0)->getPass(0)->isTransparent();
}

bool Engine::SetMaterialCulling(int material, Culling culling) {
    auto* r = state_->materials.Find(material);
    if (!r) return false;
    Ogre::Pass* pass = r->material->getTechnique(0)->getPass(0);
    // The first mode is the hardware's, by winding as seen from the camera; the second is for
    // culling done in software by face normals. They are set as a pair so that they agree.
    pass->setCullingMode(culling == Culling::None ? Ogre::CULL_NONE : Ogre::CULL_CLOCKWISE);
    pass->setManualCullingMode(culling == Culling::None ? Ogre::MANUAL_CULL_NONE : Ogre::MANUAL_CULL_BACK);
    return true;
}

int Engine::MaterialAnisotropy(int material) const {
    const auto* r = state_->materials.Find(material);
    if (!r) return 0;
    // The result is the lowest value over the texture units. The flag marks whether a unit was
    // seen, so the starting 0 does not win: units of 8 and 4 give 8, then 4. A material without
    // units gives 0.
    int lowest = 0;
    bool any = false;
    for (Ogre::Technique* technique : r->material->getTechniques())
        for (Ogre::Pass* pass : technique->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                // A unit filtered otherwise, or without mip levels, counts as 0 and so pulls the
                // whole material's answer down to 0.
                const bool anisotropic = unit->getTextureFiltering(Ogre::FT_MIN) == Ogre::FO_ANISOTROPIC &&
                                         unit->getTextureFiltering(Ogre::FT_MIP) != Ogre::FO_NONE;
                const int value = anisotropic ? static_cast<int>(unit->getTextureAnisotropy()) : 0;
                lowest = any ? std::min(lowest, value) : value;
                any = true;
            }
    return lowest;
}

bool Engine::SetMaterialTexture(int material, Handle texture) {
    State& s = *state_;
    auto* r = s.materials.Find(material);
    auto* t = s.Resolve(s.textures, texture, Kind::Texture);
    // Both lookups come before the change, so a bad handle leaves the material with the texture it
    // had.
    if (!r || !t) return false;
    // Only the texture is exchanged; the unit keeps its filtering.
    r->material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(t->texture);
    return true;
}

Handle Engine::MaterialHandle(int material) const {
    return MaterialExists(material) ? MakeHandle(Kind::Material, material) : 0;
}

}  // namespace voxmire::render
