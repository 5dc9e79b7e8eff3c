using System;
using System.Collections;

namespace QuarnScript.Lang
{
    // The script language's dynamic array: untyped elements over an ArrayList. Writing at or past
    // the end grows the array with nulls.
    [Serializable]
    public class ScriptArray : IList
    {
        const string kDefaultSeparator = ",";

        readonly ArrayList m_Inner = new ArrayList();

        public ScriptArray() {}

        // null stays null; a string becomes one element, any other value gives its elements.
        public static ScriptArray FromValue(object value)
        {
            if (value == null)
                return null;
            ScriptArray array = new ScriptArray();
            array.AddValue(value);
            return array;
        }

        public void AddValue(object value)
        {
            if (value is string)
                Add(value);
            else
                AddRange((IEnumerable)value);
        }

        public void AddRange(IEnumerable collection)
        {
            if (collection == null)
                throw new ArgumentNullException("collection");
            foreach (object item in collection)
                m_Inner.Add(item);
        }

        public int length { get { return m_Inner.Count; } }

        public object this[int index]
        {
            get { return m_Inner[index]; }
            set
            {
                EnsureLength(checked(index + 1));
                m_Inner[index] = value;
            }
        }

        void EnsureLength(int requiredLength)
        {
            while (m_Inner.Count < requiredLength)
                m_Inner.Add(null);
        }

        public void Add(object value) { m_Inner.Add(value); }

        public int Push(object value)
        {
            m_Inner.Add(value);
            return m_Inner.Count;
        }

        public object Pop()
        {
            int last = checked(m_Inner.Count - 1);
            object value = m_Inner[last];
            m_Inner.RemoveAt(last);
            return value;
        }

        // Puts item, then items, at the front; returns the new length.
        public int Unshift(object item, params object[] items)
        {
            if (items == null)
                throw new ArgumentNullException("items");
            m_Inner.InsertRange(0, items);
            m_Inner.Insert(0, item);
            return m_Inner.Count;
        }

        // Removes deleteCount elements from start (counted from the end when negative, clamped to
        // the array), inserts items there, and returns the removed elements as a new array.
        public ScriptArray Splice(int start, int deleteCount, params object[] items)
        {
            if (items == null)
                throw new ArgumentNullException("items");
            int count = m_Inner.Count;
            if (start < 0)
                start = Math.Max(0, count + start);
            start = Math.Min(start, count);
            deleteCount = Math.Max(0, Math.Min(deleteCount, count - start));

            ScriptArray removed = new ScriptArray();
            removed.m_Inner.AddRange(m_Inner.GetRange(start, deleteCount));
            m_Inner.RemoveRange(start, deleteCount);
            m_Inner.InsertRange(start, items);
            return removed;
        }

        // A typed array; an element that is not of the type raises InvalidCastException.
        public Array ToBuiltin(Type type) { return m_Inner.ToArray(type); }

        public string Join(string separator) { return Boo.Lang.Builtins.join(m_Inner, separator); }

        public override string ToString() { return Join(kDefaultSeparator); }

        // IList and ICollection.
        int IList.Add(object value) { return m_Inner.Add(value); }
        public void Clear() { m_Inner.Clear(); }
        public bool Contains(object value) { return m_Inner.Contains(value); }
        public int IndexOf(object value) { return m_Inner.IndexOf(value); }
        public void Insert(int index, object value) { m_Inner.Insert(index, value); }
        public void Remove(object value) { m_Inner.Remove(value); }
        public void RemoveAt(int index) { m_Inner.RemoveAt(index); }
        public bool IsFixedSize { get { return false; } }
        public bool IsReadOnly { get { return false; } }
        public int Count { get { return m_Inner.Count; } }
        public bool IsSynchronized { get { return false; } }
        public object SyncRoot { get { return m_Inner.SyncRoot; } }
        public void CopyTo(Array array, int index) { m_Inner.CopyTo(array, index); }
        public IEnumerator GetEnumerator() { return m_Inner.GetEnumerator(); }
    }

    // Walks a list and can replace the element it stands on: what a for-in loop that assigns to
    // its variable writes back through.
    public class UpdateableEnumerator : IEnumerator
    {
        readonly IList m_List;
        int m_Index;

        public UpdateableEnumerator(IList list)
        {
            if (list == null)
                throw new ArgumentNullException("list");
            m_List = list;
            m_Index = -1;
        }

        public void Reset() { m_Index = -1; }

        public bool MoveNext()
        {
            m_Index = checked(m_Index + 1);
            return m_Index < m_List.Count;
        }

        public object Current { get { return m_List[m_Index]; } }

        public void Update(object newValue) { m_List[m_Index] = newValue; }
    }
}
