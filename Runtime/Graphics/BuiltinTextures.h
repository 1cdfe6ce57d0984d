#pragma once

// The textures the engine makes for itself once the graphics device exists:
// white, black, red and grey, a flat normal map, greyscale ramps, the halo
// falloff, the light attenuation lookup and the default texture of each
// dimension. They are hidden run-time objects that live for the whole run;
// the ones with shader names sit in the device's built-in texture slots.
//
// Main thread.

#include <cstdint>

class Cubemap;
class Texture2D;
class Texture3D;

// Once, after the graphics device exists; calls before that, and later
// calls, do nothing.
void CreateBuiltinTextures();
// At engine clean-up, after every object was destroyed: forgets them, so a
// later graphics start makes them again.
void CleanupBuiltinTextures();

// The device texture standing in for a slot without texture: dimension 2 or
// 5 the 2D grey one, 3 and 4 their own when the device has them; 0 for none.
int GetDefaultTextureID(int dimension);
int GetBlackTextureID();
Texture2D* GetWhiteTexture();
Texture2D* GetHaloFalloffTexture();
Texture2D* GetAttenuationTexture();

// Run-time textures made the way the engine makes its own: produced, given
// defaults, awoken as made from code and hidden (never saved). The web
// request's texture comes from here too.
Texture2D* AllocateHiddenTexture2D();

// A width x height texture without mip maps whose texels the function fills,
// bottom row first, each given its address and (x, y, width, height); then
// uploaded. The 16-bit variant steps two bytes per texel.
typedef void (*BuiltinTexelFunction)(std::uint8_t* texel, int x, int y, int width, int height);
typedef void (*BuiltinTexelFunction16)(std::uint16_t* texel, int x, int y, int width, int height);
typedef void (*BuiltinTexelFunction3D)(std::uint8_t* texel, int x, int y, int z, int width, int height, int depth);
// Direction on the unit cube: the face's axis sign and the face coordinates.
typedef void (*BuiltinCubeFunction)(std::uint8_t* texel, float x, float y, float z);
Texture2D* CreateBuiltinTexture2D(int width, int height, int format, BuiltinTexelFunction function);
Texture2D* CreateBuiltinTexture2D16(int width, int height, int format, BuiltinTexelFunction16 function);
Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format, BuiltinTexelFunction3D function);
Cubemap* CreateBuiltinCubemap(int size, int format, BuiltinCubeFunction function);

// The texels of the two lookup textures, as they are generated.
std::uint8_t HaloFalloffTexel(int x, int y, int width, int height);
// The light attenuation over the normalised squared distance
// x = d^2 / range^2: 1 / (1 + 25x), faded linearly to 0 between x = 0.64 and
// 1, 0 beyond. The lights' falloff and their lookup texture share it.
float ComputeLightAttenuation(float x);
// The attenuation texel: the light attenuation curve at x / width.
float LightAttenuation(int x, int width);
