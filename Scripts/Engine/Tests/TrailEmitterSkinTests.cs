using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The members scripts reach on trails, particle emitters and skinned
    // renderers.
    public class TrailEmitterSkinTests
    {
        [Test]
        public void TrailWidthsAreSetAndReadEachOnItsOwn()
        {
            Scene.Clear();
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            Assert.AreEqual(1.0f, trail.startWidth, "a new trail's width at its head");
            Assert.AreEqual(1.0f, trail.endWidth, "a new trail's width at its tail");
            // (start width set, end width set)
            float[][] cases = {
                new float[] { 0.25f, 0.0f },
                new float[] { 0.0f, 3.5f },
                new float[] { 2.0f, 2.0f },
            };
            foreach (float[] c in cases)
            {
                trail.startWidth = c[0];
                trail.endWidth = c[1];
                Assert.AreEqual(c[0], trail.startWidth, "start " + c[0]);
                Assert.AreEqual(c[1], trail.endWidth, "end " + c[1]);
            }
            trail.startWidth = 7.0f;
            Assert.AreEqual(2.0f, trail.endWidth, "setting the head leaves the tail");
            Assert.IsTrue(trail is Renderer);
            Scene.Clear();
        }

        [Test]
        public void AnEmitterOfAnyShapeIsReachedAsAParticleEmitter()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Particles");
            ParticleEmitter emitter = gameObject.AddComponent("EllipsoidParticleEmitter") as ParticleEmitter;
            Assert.IsNotNull(emitter, "the ellipsoid emitter's wrapper");
            Assert.AreSame(emitter, gameObject.particleEmitter);
            Assert.AreEqual(50.0f, emitter.minEmission);
            Assert.AreEqual(50.0f, emitter.maxEmission);
            Scene.Clear();
        }

        [Test]
        public void ASkinnedRendererWithoutAMeshHasNone()
        {
            Scene.Clear();
            SkinnedMeshRenderer skinned = new GameObject("Skinned").AddComponent<SkinnedMeshRenderer>();
            Assert.IsNull(skinned.sharedMesh);
            Assert.IsTrue(skinned is Renderer);
            Scene.Clear();
        }

        [Test]
        public void MembersOfADestroyedOrUnboundTargetRaiseAnEmptyNullReference()
        {
            Scene.Clear();
            TrailRenderer trail = new GameObject("Trail").AddComponent<TrailRenderer>();
            ParticleEmitter emitter = new GameObject("Particles").AddComponent("EllipsoidParticleEmitter") as ParticleEmitter;
            SkinnedMeshRenderer skinned = new GameObject("Skinned").AddComponent<SkinnedMeshRenderer>();
            Object.DestroyImmediate(trail);
            Object.DestroyImmediate(emitter);
            Object.DestroyImmediate(skinned);
            // The empty constructor makes a wrapper that no engine object stands behind.
            TrailRenderer unbound = new TrailRenderer();
            Action[] calls = {
                () => { float f = trail.startWidth; },
                () => trail.startWidth = 1.0f,
                () => { float f = trail.endWidth; },
                () => trail.endWidth = 1.0f,
                () => { float f = emitter.minEmission; },
                () => { float f = emitter.maxEmission; },
                () => emitter.Emit(),
                () => { Mesh m = skinned.sharedMesh; },
                () => { float f = unbound.startWidth; },
                () => unbound.endWidth = 1.0f,
            };
            for (int i = 0; i < calls.Length; i++)
            {
                NullReferenceException raised = Assert.Throws<NullReferenceException>(calls[i], "call " + i);
                Assert.AreEqual(typeof(NullReferenceException), raised.GetType(), "call " + i);
                Assert.AreEqual("", raised.Message, "call " + i);
            }
            Scene.Clear();
        }
    }
}
