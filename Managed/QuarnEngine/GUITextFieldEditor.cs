using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // Editing state of one text field: the text, cursor and selection, the scroll that keeps the
    // cursor in view, and the key, mouse and clipboard operations on them.
    public class GUITextFieldEditor
    {
        public iPhoneKeyboard keyboard;
        public GUIControlContent content = new GUIControlContent();
        public GUIStyle style = GUIStyle.none;
        string m_BackupText;
        public int pos;
        public int selectPos;
        public int controlID;
        public Rect position;
        public bool multiline;
        bool m_HasHorizontalCursorPos;
        public bool isPasswordField;
        public Vector2 scrollOffset;
        public Vector2 graphicalCursorPos;
        public Vector2 graphicalSelectCursorPos;
        bool m_DblClickSnap;
        int m_DblClickInitPos;
        bool m_SnapByLines;
        bool m_bJustSelected;
        int m_iAltCursorPos = -1;
        int m_BackupCursorPos, m_BackupSelectPos;

        static Dictionary<Event, int> s_Keyactions;

        public string text { get { return content.text; } set { content.text = value ?? ""; } }
        public int altCursorPosition { get { return m_iAltCursorPos; } set { m_iAltCursorPos = value; } }

        public void SaveBackup()
        {
            m_BackupText = content.text;
            m_BackupCursorPos = pos;
            m_BackupSelectPos = selectPos;
        }

        public void Undo()
        {
            content.text = m_BackupText;
            pos = m_BackupCursorPos;
            selectPos = m_BackupSelectPos;
        }

        public void ClampPos()
        {
            int n = content.text.Length;
            pos = Math.Max(0, Math.Min(pos, n));
            selectPos = Math.Max(0, Math.Min(selectPos, n));
            if (m_iAltCursorPos > n)
                m_iAltCursorPos = n;
        }

        void ClearCursorPos()
        {
            m_HasHorizontalCursorPos = false;
            m_iAltCursorPos = -1;
        }

        public void OnFocus()
        {
            if (multiline)
                pos = selectPos = 0;
            else
                SelectAll();
        }

        public void OnLostFocus() { scrollOffset = Vector2.zero; }

        public bool hasSelection { get { return pos != selectPos; } }

        public string SelectedText
        {
            get
            {
                int n = content.text.Length;
                if (pos > n) pos = n;
                if (selectPos > n) selectPos = n;
                if (pos == selectPos)
                    return "";
                return pos < selectPos ? content.text.Substring(pos, selectPos - pos) : content.text.Substring(selectPos, pos - selectPos);
            }
        }

        public bool CanPaste() { return GUIUtility.systemCopyBuffer.Length != 0; }

        public void UpdateGraphicalCursorPos()
        {
            graphicalCursorPos = style.GetCursorPixelPosition(position, content, pos);
            graphicalSelectCursorPos = style.GetCursorPixelPosition(position, content, selectPos);
        }

        int IndexAt(Vector2 p) { return style.GetCursorStringIndex(position, content, p); }

        // --- Character classes.
        static int ClassifyChar(char c)
        {
            if (char.IsWhiteSpace(c))
                return 3;
            if (char.IsLetterOrDigit(c) || c == '\'')
                return 0;
            return 1;
        }

        static bool IsWordChar(char c) { return ClassifyChar(c) == 0; }

        int FindNextWordEnd(int p)
        {
            string t = content.text;
            int n = t.Length;
            while (p < n && !IsWordChar(t[p]))
                p++;
            while (p < n && IsWordChar(t[p]))
                p++;
            return p;
        }

        int FindPrevWordStart(int p)
        {
            string t = content.text;
            int i = p - 1;
            while (i > 0 && !IsWordChar(t[i]))
                i--;
            while (i >= 0 && IsWordChar(t[i]))
                i--;
            return i + 1;
        }

        int FindEndOfNextWord(int p)
        {
            string t = content.text;
            int n = t.Length;
            if (p >= n)
                return n;
            int c = ClassifyChar(t[p]);
            int i;
            if (c == 3)
            {
                if (t[p] == '\t' || t[p] == '\n')
                    return p + 1;
                i = p;
            }
            else
            {
                i = p + 1;
                while (i < n && ClassifyChar(t[i]) == c)
                    i++;
            }
            if (i < n && t[i] == ' ')
                while (i < n && char.IsWhiteSpace(t[i]))
                    i++;
            return i;
        }

        int FindStartOfPreviousWord(int p)
        {
            string t = content.text;
            if (p <= 0)
                return 0;
            int i = p - 1;
            while (i > 0 && t[i] == ' ')
                i--;
            int c = ClassifyChar(t[i]);
            if (c != 3)
                while (i > 0 && ClassifyChar(t[i - 1]) == c)
                    i--;
            return i;
        }

        int FindEndOfClassification(int index, int direction)
        {
            string t = content.text;
            int n = t.Length;
            if (index < 0 || index >= n)
                return index;
            int c = ClassifyChar(t[index]);
            do
            {
                index += direction;
                if (index < 0)
                    return 0;
                if (index >= n)
                    return n;
            } while (ClassifyChar(t[index]) == c);
            return direction == 1 ? index : index + 1;
        }

        int GetGraphicalLineStart(int p)
        {
            Vector2 point = style.GetCursorPixelPosition(position, content, p);
            point.x = 0;
            return IndexAt(point);
        }

        int GetGraphicalLineEnd(int p)
        {
            Vector2 point = style.GetCursorPixelPosition(position, content, p);
            point.x += 5000;
            return IndexAt(point);
        }

        int IndexOfEndOfLine(int startPos)
        {
            int i = content.text.IndexOf('\n', startPos);
            return i != -1 ? i : content.text.Length;
        }

        // The index just after the last newline at or before p, or 0.
        int LineStartBefore(int p)
        {
            if (p < 0)
                return 0;
            return content.text.LastIndexOf('\n', Math.Min(p, content.text.Length - 1)) + 1;
        }

        // --- Moving.
        public void MoveLeft()
        {
            if (pos == selectPos)
            {
                pos--;
                if (pos < 0) pos = 0;
                selectPos = pos;
            }
            else if (pos > selectPos)
                pos = selectPos;
            else
                selectPos = pos;
            ClearCursorPos();
        }

        public void MoveRight()
        {
            if (pos == selectPos)
            {
                pos++;
                ClampPos();
                selectPos = pos;
            }
            else if (pos > selectPos)
                selectPos = pos;
            else
                pos = selectPos;
            ClearCursorPos();
        }

        public void MoveUp()
        {
            if (selectPos < pos) selectPos = pos; else pos = selectPos;
            UpdateGraphicalCursorPos();
            graphicalCursorPos.y -= 1;
            pos = selectPos = IndexAt(graphicalCursorPos);
            if (pos <= 0)
                ClearCursorPos();
        }

        public void MoveDown()
        {
            if (selectPos > pos) selectPos = pos; else pos = selectPos;
            UpdateGraphicalCursorPos();
            graphicalCursorPos.y += style.lineHeight + 5;
            pos = selectPos = IndexAt(graphicalCursorPos);
            if (pos == content.text.Length)
                ClearCursorPos();
        }

        public void MoveLineStart()
        {
            int p = selectPos < pos ? selectPos : pos;
            int i = p;
            while (i-- > 0)
                if (content.text[i] == '\n')
                {
                    selectPos = pos = i + 1;
                    return;
                }
            selectPos = pos = 0;
        }

        public void MoveLineEnd()
        {
            int p = selectPos > pos ? selectPos : pos;
            int i = p, n = content.text.Length;
            while (i < n)
            {
                if (content.text[i] == '\n')
                {
                    selectPos = pos = i;
                    return;
                }
                i++;
            }
            selectPos = pos = n;
        }

        public void MoveGraphicalLineStart() { pos = selectPos = GetGraphicalLineStart(pos < selectPos ? pos : selectPos); }
        public void MoveGraphicalLineEnd() { pos = selectPos = GetGraphicalLineEnd(pos > selectPos ? pos : selectPos); }
        public void MoveTextStart() { selectPos = pos = 0; }
        public void MoveTextEnd() { selectPos = pos = content.text.Length; }

        public void MoveParagraphForward()
        {
            pos = pos > selectPos ? pos : selectPos;
            if (pos < content.text.Length)
                selectPos = pos = IndexOfEndOfLine(pos + 1);
        }

        public void MoveParagraphBackward()
        {
            pos = pos > selectPos ? selectPos : pos;
            selectPos = pos = pos > 1 ? LineStartBefore(pos - 2) : 0;
        }

        public void MoveWordRight()
        {
            pos = pos > selectPos ? pos : selectPos;
            pos = selectPos = FindNextWordEnd(pos);
            ClearCursorPos();
        }

        public void MoveWordLeft()
        {
            pos = pos < selectPos ? pos : selectPos;
            pos = FindPrevWordStart(pos);
            selectPos = pos;
        }

        public void MoveToStartOfNextWord() { MoveToEndOfNextWord(); }

        public void MoveToEndOfNextWord()
        {
            ClearCursorPos();
            if (pos != selectPos)
            {
                MoveRight();
                return;
            }
            pos = selectPos = FindEndOfNextWord(pos);
        }

        public void MoveToStartOfPreviousWord()
        {
            ClearCursorPos();
            if (pos != selectPos)
            {
                MoveLeft();
                return;
            }
            pos = selectPos = FindStartOfPreviousWord(pos);
        }

        // --- Selecting.
        public void SelectLeft()
        {
            if (m_bJustSelected && pos > selectPos)
            {
                int tmp = pos; pos = selectPos; selectPos = tmp;
            }
            m_bJustSelected = false;
            pos--;
            if (pos < 0) pos = 0;
        }

        public void SelectRight()
        {
            if (m_bJustSelected && pos < selectPos)
            {
                int tmp = pos; pos = selectPos; selectPos = tmp;
            }
            m_bJustSelected = false;
            pos++;
            int n = content.text.Length;
            if (pos > n) pos = n;
        }

        public void SelectUp()
        {
            UpdateGraphicalCursorPos();
            graphicalCursorPos.y -= 1;
            pos = IndexAt(graphicalCursorPos);
        }

        public void SelectDown()
        {
            UpdateGraphicalCursorPos();
            graphicalCursorPos.y += style.lineHeight + 5;
            pos = IndexAt(graphicalCursorPos);
        }

        public void SelectTextStart() { pos = 0; }
        public void SelectTextEnd() { pos = content.text.Length; }

        public void ExpandSelectGraphicalLineStart()
        {
            ClearCursorPos();
            if (pos < selectPos)
                pos = GetGraphicalLineStart(pos);
            else
            {
                int old = pos;
                pos = GetGraphicalLineStart(selectPos);
                selectPos = old;
            }
        }

        public void ExpandSelectGraphicalLineEnd()
        {
            ClearCursorPos();
            if (pos > selectPos)
                pos = GetGraphicalLineEnd(pos);
            else
            {
                int old = pos;
                pos = GetGraphicalLineEnd(selectPos);
                selectPos = old;
            }
        }

        public void SelectGraphicalLineStart() { ClearCursorPos(); pos = GetGraphicalLineStart(pos); }
        public void SelectGraphicalLineEnd() { ClearCursorPos(); pos = GetGraphicalLineEnd(pos); }

        public void SelectWordRight()
        {
            ClearCursorPos();
            int keep = selectPos;
            if (pos < selectPos)
            {
                selectPos = pos;
                MoveWordRight();
                selectPos = keep;
                pos = pos < selectPos ? pos : selectPos;
                return;
            }
            selectPos = pos;
            MoveWordRight();
            selectPos = keep;
        }

        public void SelectWordLeft()
        {
            ClearCursorPos();
            int keep = selectPos;
            if (pos > selectPos)
            {
                selectPos = pos;
                MoveWordLeft();
                selectPos = keep;
                pos = pos > selectPos ? pos : selectPos;
                return;
            }
            selectPos = pos;
            MoveWordLeft();
            selectPos = keep;
        }

        public void SelectToStartOfPreviousWord() { ClearCursorPos(); pos = FindStartOfPreviousWord(pos); }
        public void SelectToEndOfNextWord() { ClearCursorPos(); pos = FindEndOfNextWord(pos); }

        public void SelectParagraphForward()
        {
            ClearCursorPos();
            bool wasBehind = pos < selectPos;
            if (pos < content.text.Length)
            {
                pos = IndexOfEndOfLine(pos + 1);
                if (wasBehind && pos > selectPos)
                    pos = selectPos;
            }
        }

        public void SelectParagraphBackward()
        {
            ClearCursorPos();
            bool wasInFront = pos > selectPos;
            if (pos > 1)
            {
                pos = LineStartBefore(pos - 2);
                if (wasInFront && pos < selectPos)
                    pos = selectPos;
            }
            else
                selectPos = pos = 0;
        }

        public void SelectAll()
        {
            pos = 0;
            selectPos = content.text.Length;
            ClearCursorPos();
        }

        public void SelectNone()
        {
            selectPos = pos;
            ClearCursorPos();
        }

        public void SelectCurrentWord()
        {
            ClearCursorPos();
            int n = content.text.Length;
            selectPos = pos;
            if (n == 0)
                return;
            if (pos >= n) pos = n - 1;
            if (selectPos >= n) selectPos = n - 1;
            if (pos < selectPos)
            {
                pos = FindEndOfClassification(pos, -1);
                selectPos = FindEndOfClassification(selectPos, 1);
            }
            else
            {
                pos = FindEndOfClassification(pos, 1);
                selectPos = FindEndOfClassification(selectPos, -1);
            }
            m_bJustSelected = true;
        }

        public void SelectCurrentParagraph()
        {
            ClearCursorPos();
            int n = content.text.Length;
            if (pos < n)
            {
                int i = content.text.IndexOf('\n', pos);
                pos = i != -1 ? i + 1 : n;
            }
            if (selectPos != 0)
                selectPos = LineStartBefore(selectPos - 1);
        }

        // --- Mouse.
        public void MoveCursorToPosition(Vector2 cursorPosition)
        {
            selectPos = IndexAt(cursorPosition + scrollOffset);
            if (!Event.current.shiftHeld)
                pos = selectPos;
            ClampPos();
        }

        public void MoveAltCursorToPosition(Vector2 cursorPosition)
        {
            m_iAltCursorPos = IndexAt(cursorPosition + scrollOffset);
            ClampPos();
        }

        public bool IsOverSelection(Vector2 cursorPosition)
        {
            int p = IndexAt(cursorPosition + scrollOffset);
            return p < Math.Max(pos, selectPos) && p > Math.Min(pos, selectPos);
        }

        public void SelectToPosition(Vector2 cursorPosition)
        {
            int i = IndexAt(cursorPosition + scrollOffset);
            if (!m_DblClickSnap)
            {
                pos = i;
                return;
            }
            int n = content.text.Length;
            if (!m_SnapByLines)
            {
                if (i < m_DblClickInitPos)
                {
                    pos = FindEndOfClassification(i, -1);
                    selectPos = FindEndOfClassification(m_DblClickInitPos, 1);
                }
                else
                {
                    if (i >= n)
                        i = n - 1;
                    pos = FindEndOfClassification(i, 1);
                    selectPos = FindEndOfClassification(m_DblClickInitPos - 1, -1);
                }
                return;
            }
            if (i < m_DblClickInitPos)
            {
                pos = i > 0 ? LineStartBefore(i - 2) : 0;
                selectPos = content.text.LastIndexOf('\n', Math.Max(0, Math.Min(m_DblClickInitPos, n - 1)));
            }
            else
            {
                int next = i < n ? content.text.IndexOf('\n', Math.Min(i + 1, n)) : -1;
                pos = next != -1 ? next + 1 : n;
                selectPos = LineStartBefore(m_DblClickInitPos - 2);
            }
        }

        public void DblClickSnap(bool snap)
        {
            m_DblClickSnap = snap;
            m_DblClickInitPos = pos;
        }

        public bool snapByLines { set { m_SnapByLines = value; } }

        public void MoveSelectionToAltCursor()
        {
            if (m_iAltCursorPos == -1)
                return;
            int a = m_iAltCursorPos;
            string selected = SelectedText;
            content.text = content.text.Insert(a, selected);
            if (a < pos)
            {
                pos += selected.Length;
                selectPos += selected.Length;
            }
            DeleteSelection();
            selectPos = pos = a;
            ClearCursorPos();
        }

        // --- Editing.
        public bool DeleteSelection()
        {
            int n = content.text.Length;
            if (pos > n) pos = n;
            if (selectPos > n) selectPos = n;
            if (pos == selectPos)
                return false;
            int min = Math.Min(pos, selectPos), max = Math.Max(pos, selectPos);
            content.text = content.text.Substring(0, min) + content.text.Substring(max, n - max);
            pos = selectPos = min;
            ClearCursorPos();
            return true;
        }

        public void ReplaceSelection(string replace)
        {
            DeleteSelection();
            content.text = content.text.Insert(pos, replace);
            selectPos = pos += replace.Length;
            ClearCursorPos();
        }

        public void Insert(char c) { ReplaceSelection(c.ToString()); }

        public bool Delete()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos < content.text.Length)
            {
                content.text = content.text.Remove(pos, 1);
                return true;
            }
            return false;
        }

        public bool Backspace()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos > 0)
            {
                content.text = content.text.Remove(pos - 1, 1);
                selectPos = pos = pos - 1;
                ClearCursorPos();
                return true;
            }
            return false;
        }

        public bool DeleteWordBack()
        {
            if (hasSelection)
                return DeleteSelection();
            int start = FindStartOfPreviousWord(pos);
            if (start == pos)
                return false;
            content.text = content.text.Remove(start, pos - start);
            selectPos = pos = start;
            return true;
        }

        public bool DeleteWordForward()
        {
            if (hasSelection)
                return DeleteSelection();
            if (pos < content.text.Length)
            {
                int end = FindEndOfNextWord(pos);
                content.text = content.text.Remove(pos, end - pos);
                return true;
            }
            return false;
        }

        public void Copy()
        {
            if (isPasswordField || !hasSelection)
                return;
            GUIUtility.systemCopyBuffer = SelectedText;
        }

        public bool Cut()
        {
            if (isPasswordField)
                return false;
            Copy();
            return DeleteSelection();
        }

        public bool Paste()
        {
            string buffer = GUIUtility.systemCopyBuffer;
            if (buffer.Length == 0)
                return false;
            ReplaceSelection(buffer);
            return true;
        }

        // --- Keys.
        static void MapKey(string key, int action) { s_Keyactions[Event.FromKeyString(key)] = action; }

        static void InitKeyActions()
        {
            if (s_Keyactions != null)
                return;
            s_Keyactions = new Dictionary<Event, int>();
            MapKey(GUINames.KeyLeft, 0);
            MapKey(GUINames.KeyRight, 1);
            MapKey(GUINames.KeyUp, 2);
            MapKey(GUINames.KeyDown, 3);
            MapKey(GUINames.KeySelectLeft, 18);
            MapKey(GUINames.KeySelectRight, 19);
            MapKey(GUINames.KeySelectUp, 20);
            MapKey(GUINames.KeySelectDown, 21);
            MapKey(GUINames.KeyDelete, 36);
            MapKey(GUINames.KeyBackspace, 37);
            MapKey(GUINames.KeyShiftBackspace, 37);
            int platform = (int)Application.platform;
            if (platform != 2 && platform != 5 && platform != 7)
            {
                MapKey(GUINames.KeyWrappedLineStart, 10);
                MapKey(GUINames.KeyWrappedLineEnd, 11);
                MapKey(GUINames.KeyWordLeft, 12);
                MapKey(GUINames.KeyWordRight, 13);
                MapKey(GUINames.KeyParagraphBackward, 15);
                MapKey(GUINames.KeyParagraphForward, 14);
                MapKey(GUINames.KeyCommandLineStart, 10);
                MapKey(GUINames.KeyCommandLineEnd, 11);
                MapKey(GUINames.KeyTextStart, 6);
                MapKey(GUINames.KeyTextEnd, 7);
                MapKey(GUINames.KeySelectTextStart, 22);
                MapKey(GUINames.KeySelectTextEnd, 23);
                MapKey(GUINames.KeyExpandLineStart, 26);
                MapKey(GUINames.KeyExpandLineEnd, 27);
                MapKey(GUINames.KeySelectParagraphBackward, 34);
                MapKey(GUINames.KeySelectParagraphForward, 35);
                MapKey(GUINames.KeySelectWordLeft, 30);
                MapKey(GUINames.KeySelectWordRight, 31);
                MapKey(GUINames.KeySelectParagraphBackward2, 34);
                MapKey(GUINames.KeySelectParagraphForward2, 35);
                MapKey(GUINames.KeyExpandLineStart2, 26);
                MapKey(GUINames.KeyExpandLineEnd2, 27);
                MapKey(GUINames.KeySelectTextStart2, 22);
                MapKey(GUINames.KeySelectTextEnd2, 23);
                MapKey(GUINames.KeySelectAll, 43);
                MapKey(GUINames.KeyCut, 40);
                MapKey(GUINames.KeyCopy, 41);
                MapKey(GUINames.KeyPaste, 42);
                MapKey(GUINames.KeyDeleteForward, 36);
                MapKey(GUINames.KeyBackspace2, 37);
                MapKey(GUINames.KeyLeft2, 0);
                MapKey(GUINames.KeyRight2, 1);
                MapKey(GUINames.KeyLineStart, 4);
                MapKey(GUINames.KeyLineEnd, 5);
                MapKey(GUINames.KeyDeleteWordForward, 39);
                MapKey(GUINames.KeyDeleteWordBack, 38);
            }
            else
            {
                MapKey(GUINames.KeyWrappedLineStart, 10);
                MapKey(GUINames.KeyWrappedLineEnd, 11);
                MapKey(GUINames.MacWordLeft, 12);
                MapKey(GUINames.MacWordRight, 13);
                MapKey(GUINames.MacParagraphBackward, 15);
                MapKey(GUINames.MacParagraphForward, 14);
                MapKey(GUINames.MacToStartOfPreviousWord, 17);
                MapKey(GUINames.MacToEndOfNextWord, 16);
                MapKey(GUINames.KeyParagraphBackward, 15);
                MapKey(GUINames.KeyParagraphForward, 14);
                MapKey(GUINames.MacSelectToStartOfPreviousWord, 32);
                MapKey(GUINames.MacSelectToEndOfNextWord, 33);
                MapKey(GUINames.KeySelectParagraphBackward2, 34);
                MapKey(GUINames.KeySelectParagraphForward2, 35);
                MapKey(GUINames.MacSelectLineStart, 28);
                MapKey(GUINames.MacSelectLineEnd, 29);
                MapKey(GUINames.MacDeleteWordForward, 39);
                MapKey(GUINames.MacDeleteWordBack, 38);
                MapKey(GUINames.MacSelectAll, 43);
                MapKey(GUINames.MacCut, 40);
                MapKey(GUINames.MacCopy, 41);
                MapKey(GUINames.MacPaste, 42);
                MapKey(GUINames.KeyCut, 40);
                MapKey(GUINames.KeyCopy, 41);
                MapKey(GUINames.KeyPaste, 42);
            }
        }

        public bool HandleKeyEvent(Event e)
        {
            InitKeyActions();
            EventModifiers saved = e.modifiers;
            e.modifiers &= ~(EventModifiers)32;
            int action;
            bool found = s_Keyactions.TryGetValue(e, out action);
            e.modifiers = saved;
            if (!found)
                return false;
            PerformOperation(action);
            return true;
        }

        public bool PerformOperation(int operation)
        {
            switch (operation)
            {
            case 0: MoveLeft(); break;
            case 1: MoveRight(); break;
            case 2: MoveUp(); break;
            case 3: MoveDown(); break;
            case 4: MoveLineStart(); break;
            case 5: MoveLineEnd(); break;
            case 6: MoveTextStart(); break;
            case 7: MoveTextEnd(); break;
            case 10: MoveGraphicalLineStart(); break;
            case 11: MoveGraphicalLineEnd(); break;
            case 12: MoveWordLeft(); break;
            case 13: MoveWordRight(); break;
            case 14: MoveParagraphForward(); break;
            case 15: MoveParagraphBackward(); break;
            case 16: MoveToEndOfNextWord(); break;
            case 17: MoveToStartOfPreviousWord(); break;
            case 18: SelectLeft(); break;
            case 19: SelectRight(); break;
            case 20: SelectUp(); break;
            case 21: SelectDown(); break;
            case 22: SelectTextStart(); break;
            case 23: SelectTextEnd(); break;
            case 26: ExpandSelectGraphicalLineStart(); break;
            case 27: ExpandSelectGraphicalLineEnd(); break;
            case 28: SelectGraphicalLineStart(); break;
            case 29: SelectGraphicalLineEnd(); break;
            case 30: SelectWordLeft(); break;
            case 31: SelectWordRight(); break;
            case 32: SelectToStartOfPreviousWord(); break;
            case 33: SelectToEndOfNextWord(); break;
            case 34: SelectParagraphBackward(); break;
            case 35: SelectParagraphForward(); break;
            case 36: return Delete();
            case 37: return Backspace();
            case 38: return DeleteWordBack();
            case 39: return DeleteWordForward();
            case 40: return Cut();
            case 41: Copy(); break;
            case 42: return Paste();
            case 43: SelectAll(); break;
            case 44: SelectNone(); break;
            default:
                Debug.Log("Unimplemented text edit operation: " + operation);
                break;
            }
            return false;
        }

        // --- Drawing.
        public void DrawCursor(string newText)
        {
            string realText = content.text;
            string composition = Input.compositionString;
            int cursorPos = pos;
            if (composition.Length > 0)
            {
                content.text = newText.Substring(0, Math.Min(pos, newText.Length)) + composition +
                               newText.Substring(Math.Min(selectPos, newText.Length));
                cursorPos += composition.Length;
            }
            else
                content.text = newText;
            graphicalCursorPos = style.GetCursorPixelPosition(new Rect(0, 0, position.width, position.height), content, cursorPos);
            float lineHeight = style.lineHeight;
            Input.compositionCursorPos = graphicalCursorPos + new Vector2(position.x, position.y + lineHeight);
            Rect r = style.padding.Remove(position);
            Vector2 size = style.CalcSize(content);
            if (size.x >= r.width)
            {
                if (scrollOffset.x + r.width < graphicalCursorPos.x + 1)
                    scrollOffset.x = graphicalCursorPos.x - r.width;
                if (graphicalCursorPos.x < scrollOffset.x + style.padding.left)
                    scrollOffset.x = graphicalCursorPos.x - style.padding.left;
            }
            else
                scrollOffset.x = 0;
            if (size.y >= r.height)
            {
                if (scrollOffset.y + r.height + style.padding.top < graphicalCursorPos.y + lineHeight)
                    scrollOffset.y = graphicalCursorPos.y - r.height - style.padding.top + lineHeight;
                if (graphicalCursorPos.y < scrollOffset.y + style.padding.top)
                    scrollOffset.y = graphicalCursorPos.y - style.padding.top;
            }
            else
                scrollOffset.y = 0;
            if (scrollOffset.y > 0 && size.y - scrollOffset.y < r.height)
                scrollOffset.y = size.y - r.height - style.padding.top - style.padding.bottom;
            scrollOffset.y = scrollOffset.y < 0 ? 0 : scrollOffset.y;
            style.contentOffset = -scrollOffset;
            style.clipOffset = scrollOffset;
            if (composition.Length == 0)
                style.DrawWithTextSelection(position, content, controlID, pos, selectPos);
            else
                style.DrawWithTextSelection(position, content, controlID, pos, pos + composition.Length, true);
            if (m_iAltCursorPos != -1)
                style.DrawCursor(position, content, controlID, m_iAltCursorPos);
            style.contentOffset = Vector2.zero;
            style.clipOffset = Vector2.zero;
            content.text = realText;
        }
    }
}
