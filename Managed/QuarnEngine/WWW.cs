using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace QuarnEngine
{
    // A download: started by the constructor, polled through isDone or yielded from a coroutine
    // (which resumes once it is done). The first field holds the native download.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : ScriptYieldInstruction, IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public WWW(string url, WWWPostForm form)
        {
            InitWWW(url, form.data, FlattenedHeaders(form.headers));
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        public WWW(string url, byte[] postData, Hashtable headers)
        {
            InitWWW(url, postData, headers == null ? null : FlattenedHeaders(headers));
        }

        // Cancels the transfer and lets the download go.
        public void Dispose()
        {
            DestroyWWW(true);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        static string[] FlattenedHeaders(IDictionary headers)
        {
            string[] flat = new string[headers.Count * 2];
            int i = 0;
            foreach (DictionaryEntry entry in headers)
            {
                flat[i++] = entry.Key.ToString();
                flat[i++] = entry.Value.ToString();
            }
            return flat;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        private extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new QuarnException("WWW is not finished downloading yet");
                return ParseHTTPHeaderString(responseHeadersString);
            }
        }

        public string text
        {
            get
            {
                if (!isDone)
                    throw new QuarnException("WWW is not ready downloading yet");
                byte[] data = bytes;
                return GetTextEncoder(responseHeadersString).GetString(data, 0, data.Length);
            }
        }

        // A new texture each time it is read, holding the downloaded picture (or a placeholder when
        // the bytes are not one).
        public extern Texture2D texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public AudioClip audioClip
        {
            get { return GetAudioClip(true); }
        }

        public AudioClip GetAudioClip(bool threeD)
        {
            return GetAudioClip(threeD, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioClip GetAudioClip(bool threeD, bool stream);

        // "Name: value" lines; names upper-cased, a later line replaces an earlier one.
        internal static Dictionary<string, string> ParseHTTPHeaderString(string input)
        {
            if (input == null)
                throw new ArgumentException("input was null to ParseHTTPHeaderString");
            Dictionary<string, string> result = new Dictionary<string, string>();
            StringReader reader = new StringReader(input);
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                int separator = line.IndexOf(": ");
                if (separator == -1)
                    continue;
                string key = line.Substring(0, separator).ToUpper();
                result[key] = line.Substring(separator + 2);
            }
            return result;
        }

        // The charset of the Content-Type header, or UTF-8 when there is none or it is unknown.
        internal static Encoding GetTextEncoder(string headerText)
        {
            string contentType;
            if (headerText != null && ParseHTTPHeaderString(headerText).TryGetValue("CONTENT-TYPE", out contentType))
            {
                int charset = contentType.IndexOf("charset", StringComparison.OrdinalIgnoreCase);
                if (charset > -1)
                {
                    int equals = contentType.IndexOf('=', charset);
                    if (equals > -1)
                    {
                        string name = contentType.Substring(equals + 1).Trim().Trim('\'', '"').Trim();
                        int end = name.IndexOf(';');
                        if (end > -1)
                            name = name.Substring(0, end).Trim();
                        try
                        {
                            return Encoding.GetEncoding(name);
                        }
                        catch (Exception)
                        {
                        }
                    }
                }
            }
            return Encoding.UTF8;
        }
    }

    // A POST form: URL-encoded text fields, or a multipart body once binary data is added.
    public sealed class WWWPostForm
    {
        private List<byte[]> formData;
        private List<string> fieldNames;
        private List<string> fileNames;
        private List<string> types;
        private byte[] boundary;
        private bool containsFiles;

        public WWWPostForm()
        {
            formData = new List<byte[]>();
            fieldNames = new List<string>();
            fileNames = new List<string>();
            types = new List<string>();
            boundary = new byte[40];
            for (int i = 0; i < 40; i++)
            {
                int r = Random.Range(48, 110);
                if (r > 57)
                    r += 7;
                if (r > 90)
                    r += 6;
                boundary[i] = (byte)r;
            }
        }

        public void AddField(string fieldName, string value)
        {
            AddField(fieldName, value, Encoding.UTF8);
        }

        public void AddField(string fieldName, string value, Encoding e)
        {
            fieldNames.Add(fieldName);
            fileNames.Add(null);
            formData.Add(e.GetBytes(value));
            types.Add("text/plain; charset=\"" + e.WebName + "\"");
        }

        public void AddField(string fieldName, int i)
        {
            AddField(fieldName, i.ToString());
        }

        public void AddBinaryData(string fieldName, byte[] contents)
        {
            AddBinaryData(fieldName, contents, null, null);
        }

        public void AddBinaryData(string fieldName, byte[] contents, string fileName)
        {
            AddBinaryData(fieldName, contents, fileName, null);
        }

        public void AddBinaryData(string fieldName, byte[] contents, string fileName, string mimeType)
        {
            containsFiles = true;
            bool isPng = contents.Length >= 8 && contents[0] == 0x89 && contents[1] == 0x50 && contents[2] == 0x4e &&
                         contents[3] == 0x47 && contents[4] == 0x0d && contents[5] == 0x0a && contents[6] == 0x1a &&
                         contents[7] == 0x0a;
            if (fileName == null)
                fileName = fieldName + (isPng ? ".png" : ".dat");
            if (mimeType == null)
                mimeType = isPng ? "image/png" : "application/octet-stream";
            fieldNames.Add(fieldName);
            fileNames.Add(fileName);
            formData.Add(contents);
            types.Add(mimeType);
        }

        public Hashtable headers
        {
            get
            {
                Hashtable result = new Hashtable();
                if (containsFiles)
                    result["Content-Type"] = "multipart/form-data; boundary=\"" + Encoding.UTF8.GetString(boundary, 0, boundary.Length) + "\"";
                else
                    result["Content-Type"] = "application/x-www-form-urlencoded";
                return result;
            }
        }

        public byte[] data
        {
            get
            {
                if (containsFiles)
                    return MultipartData();
                return UrlEncodedData();
            }
        }

        byte[] UrlEncodedData()
        {
            MemoryStream stream = new MemoryStream(1024);
            byte[] ampersand = WWWByteCoder.Ascii("&");
            byte[] equals = WWWByteCoder.Ascii("=");
            for (int i = 0; i < formData.Count; i++)
            {
                if (i > 0)
                    stream.Write(ampersand, 0, ampersand.Length);
                byte[] name = WWWByteCoder.URLEncode(Encoding.UTF8.GetBytes(fieldNames[i]));
                stream.Write(name, 0, name.Length);
                stream.Write(equals, 0, equals.Length);
                byte[] value = WWWByteCoder.URLEncode(formData[i]);
                stream.Write(value, 0, value.Length);
            }
            return stream.ToArray();
        }

        byte[] MultipartData()
        {
            MemoryStream stream = new MemoryStream(1024);
            byte[] dashes = WWWByteCoder.Ascii("--");
            byte[] newline = WWWByteCoder.Ascii("\r\n");
            byte[] contentType = WWWByteCoder.Ascii("Content-Type: ");
            byte[] disposition = WWWByteCoder.Ascii("Content-disposition: form-data; name=\"");
            byte[] fileNameStart = WWWByteCoder.Ascii("\"; filename=\"");
            byte[] quote = WWWByteCoder.Ascii("\"");
            for (int i = 0; i < formData.Count; i++)
            {
                stream.Write(newline, 0, newline.Length);
                stream.Write(dashes, 0, dashes.Length);
                stream.Write(boundary, 0, boundary.Length);
                stream.Write(newline, 0, newline.Length);
                stream.Write(contentType, 0, contentType.Length);
                byte[] type = Encoding.UTF8.GetBytes(types[i]);
                stream.Write(type, 0, type.Length);
                stream.Write(newline, 0, newline.Length);
                stream.Write(disposition, 0, disposition.Length);
                byte[] name = HeaderWord(fieldNames[i]);
                stream.Write(name, 0, name.Length);
                if (fileNames[i] != null)
                {
                    stream.Write(fileNameStart, 0, fileNameStart.Length);
                    byte[] file = HeaderWord(fileNames[i]);
                    stream.Write(file, 0, file.Length);
                }
                stream.Write(quote, 0, quote.Length);
                stream.Write(newline, 0, newline.Length);
                stream.Write(newline, 0, newline.Length);
                stream.Write(formData[i], 0, formData[i].Length);
            }
            stream.Write(newline, 0, newline.Length);
            stream.Write(dashes, 0, dashes.Length);
            stream.Write(boundary, 0, boundary.Length);
            stream.Write(dashes, 0, dashes.Length);
            stream.Write(newline, 0, newline.Length);
            return stream.ToArray();
        }

        // A name as it may stand in a header line: printable ASCII as it is, anything else as an
        // RFC 2047 encoded word.
        static byte[] HeaderWord(string text)
        {
            if (WWWByteCoder.SevenBitClean(text, Encoding.UTF8) && text.IndexOf("=?") == -1)
                return Encoding.UTF8.GetBytes(text);
            return WWWByteCoder.Ascii("=?utf-8?Q?" + WWWByteCoder.QPEncode(text, Encoding.UTF8) + "?=");
        }
    }

    // URL and quoted-printable encoding of bytes for forms.
    public sealed class WWWByteCoder
    {
        private static byte[] qpHexDigits;
        private static byte[] urlHexDigits;
        private static byte urlEscapeChar;
        private static byte urlSpace;
        private static byte[] urlForbidden;
        private static byte qpEscapeChar;
        private static byte qpSpace;
        private static byte[] qpForbidden;

        static WWWByteCoder()
        {
            qpHexDigits = Ascii("0123456789ABCDEF");
            urlHexDigits = Ascii("0123456789abcdef");
            urlEscapeChar = (byte)'%';
            urlSpace = (byte)'+';
            urlForbidden = Ascii("@&;:<>=?\"'/\\!#%+$,{}|^[]`");
            qpEscapeChar = (byte)'=';
            qpSpace = (byte)'_';
            qpForbidden = Ascii("&;=?\"'%+_");
        }

        internal static byte[] Ascii(string text)
        {
            return Encoding.ASCII.GetBytes(text);
        }

        public static byte Hex(int value, byte[] digits)
        {
            return digits[value & 15];
        }

        public static byte[] URLEncode(byte[] toEncode)
        {
            return Encode(toEncode, urlEscapeChar, urlSpace, urlForbidden, urlHexDigits);
        }

        public static string QPEncode(string toEncode, Encoding e)
        {
            byte[] encoded = Encode(e.GetBytes(toEncode), qpEscapeChar, qpSpace, qpForbidden, qpHexDigits);
            return Encoding.ASCII.GetString(encoded, 0, encoded.Length);
        }

        public static bool SevenBitClean(string s, Encoding e)
        {
            foreach (byte b in e.GetBytes(s))
                if (b < 32 || b > 126)
                    return false;
            return true;
        }

        static byte[] Encode(byte[] input, byte escapeChar, byte space, byte[] forbidden, byte[] digits)
        {
            MemoryStream stream = new MemoryStream(input.Length * 2);
            foreach (byte b in input)
            {
                if (b == 32)
                    stream.WriteByte(space);
                else if (b < 32 || b > 126 || Array.IndexOf(forbidden, b) >= 0)
                {
                    stream.WriteByte(escapeChar);
                    stream.WriteByte(Hex(b >> 4, digits));
                    stream.WriteByte(Hex(b, digits));
                }
                else
                    stream.WriteByte(b);
            }
            return stream.ToArray();
        }
    }
}
