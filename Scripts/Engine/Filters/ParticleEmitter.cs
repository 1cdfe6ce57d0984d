namespace QuarnEngine
{
    // The part of a particle system that creates its particles.
    public partial class ParticleEmitter : Component
    {
        // A burst of as many particles as a rate between minEmission and
        // maxEmission drawn from the scripts' random numbers, cut to a whole
        // number toward zero.
        public void Emit()
        {
            Emit2((int)Random.Range(minEmission, maxEmission));
        }
    }
}
