// The engine adapter: pictures drawn over the 3D view.

#include "render/engine_state.h"

namespace voxmire::render {

using namespace engine_detail;

// ---------------------------------------------------------------- 2D overlay

int Engine::ShowOverlayImage(int number, const platform::Rgba8Image& picture, int x, int y) {
    State& s = *state_;
    // RGBA takes four bytes per pixel, so a 16 x 16 picture must bring exactly 1024 bytes; the
    // copy at the end reads that many. Widening the width first keeps the product from overflowing
    // int.
    if (!s.scene || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return kFailedNumber;
    }
    // A request for a fresh number skips the lookup, so it makes a new overlay and never redraws
    // an existing one.
    OverlayRecord* record = number == kFreshNumber ? nullptr : s.overlays.Find(number);
    int n = number;
    try {
        // A texture keeps the size it was created with. A picture of the same size is just copied
        // in; going from 64 x 64 to 64 x 32 drops the overlay and builds it again under the same
        // number.
        if (record && (static_cast<int>(record->texture->getWidth()) != picture.width ||
                       static_cast<int>(record->texture->getHeight()) != picture.height)) {
            HideOverlayImage(number);
            record = nullptr;
        }
        if (!record) {
            const auto free = s.overlays.NumberFor(number);
            if (!free) return kFailedNumber;
            n = *free;
            OverlayRecord fresh;
            fresh.texture = Ogre::TextureManager::getSingleton().createManual(
                s.UniqueName("overlay", n), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, static_cast<unsigned>(picture.width),
                static_cast<unsigned>(picture.height), 0, Ogre::PF_BYTE_RGBA, Ogre::TU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
            fresh.material =
                Ogre::MaterialManager::getSingleton().create(s.UniqueName("overlay", n), Ogre::RGN_DEFAULT);
            Ogre::Pass* pass = fresh.material->getTechnique(0)->getPass(0);
            pass->setLightingEnabled(false);
            pass->setDepthCheckEnabled(false);
            pass->setDepthWriteEnabled(false);
            // Overrides the scene's fog for this pass, so SetFog does not tint the picture.
            pass->setFog(true, Ogre::FOG_NONE);
            pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
            pass->setCullingMode(Ogre::CULL_NONE);
            Ogre::TextureUnitState* unit = pass->createTextureUnitState();
            unit->setTexture(fresh.texture);
            // One texel per pixel: no filtering, no wrap-around at the edges.
            unit->setTextureFiltering(Ogre::TFO_NONE);
            unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
            fresh.material->load();
            fresh.rectangle = std::make_unique<Ogre::Rectangle2D>(true);
            fresh.rectangle->setMaterial(fresh.material);
            fresh.rectangle->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
            // An infinite box keeps the rectangle from being culled, wherever the camera looks.
            fresh.rectangle->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
            fresh.rectangle->setCastShadows(false);
            s.scene->getRootSceneNode()->attachObject(fresh.rectangle.get());
            // Moving the record leaves the rectangle at its address, so the pointer the root node
            // has just taken stays valid.
            record = &s.overlays.Insert(n, std::move(fresh));
        }
        // The position is only stored here; PlaceOverlay applies it before a draw, as GrabScreen
        // does.
        record->x = x;
        record->y = y;
        record->texture->getBuffer()->blitFromMemory(
            Ogre::PixelBox(static_cast<Ogre::uint32>(picture.width), static_cast<Ogre::uint32>(picture.height), 1,
                           Ogre::PF_BYTE_RGBA, const_cast<std::uint8_t*>(picture.pixels.data())));
        return n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

void Engine::HideOverlayImage(int overlay) {
    State& s = *state_;
    auto* r = s.overlays.Find(overlay);
    if (!r) return;
    // The root node holds a plain pointer to the rectangle, so it must let go before Erase
    // destroys the record that owns it.
    s.scene->getRootSceneNode()->detachObject(r->rectangle.get());
    Ogre::MaterialManager::getSingleton().remove(r->material);
    Ogre::TextureManager::getSingleton().remove(r->texture);
    s.overlays.Erase(overlay);
}

}  // namespace voxmire::render
