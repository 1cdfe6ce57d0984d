using System.Collections;

namespace QuarnEngine
{
    // Plays animation clips on the game object's hierarchy; enumerating it
    // visits its states in the order of its state list.
    public sealed partial class Animation : IEnumerable
    {
        // The state of that name, or null.
        public AnimationState this[string name]
        {
            get { return GetState(name); }
        }

        // Plays the default clip; false without one.
        public bool Play()
        {
            return Play(PlayMode.StopSameLayer);
        }

        public bool Play(PlayMode mode)
        {
            return PlayDefaultAnimation(mode);
        }

        public bool Play(string animation)
        {
            return Play(animation, PlayMode.StopSameLayer);
        }

        public void CrossFade(string animation, float fadeLength)
        {
            CrossFade(animation, fadeLength, PlayMode.StopSameLayer);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        // Asks for the count on every step, so states built or deleted while
        // it walks change its length.
        sealed class Enumerator : IEnumerator
        {
            Animation m_Outer;
            int m_CurrentIndex = -1;

            internal Enumerator(Animation outer)
            {
                m_Outer = outer;
            }

            public object Current
            {
                get { return m_Outer.GetStateAtIndex(m_CurrentIndex); }
            }

            public bool MoveNext()
            {
                int count = m_Outer.GetStateCount();
                m_CurrentIndex++;
                return m_CurrentIndex < count;
            }

            public void Reset()
            {
                m_CurrentIndex = -1;
            }
        }
    }
}
