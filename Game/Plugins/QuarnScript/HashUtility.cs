using System;
using System.Security.Cryptography;
using System.Text;
using QuarnEngine;
using QuarnGame;

// Signs server requests: the lower-case hex MD5 digest of a text's UTF-8 bytes.
public class HashUtility : MonoBehaviour
{
    public static string Md5Hex(string text)
    {
        byte[] bytes = new UTF8Encoding().GetBytes(text);
        byte[] digest;
        using (MD5CryptoServiceProvider md5 = new MD5CryptoServiceProvider())
            digest = md5.ComputeHash(bytes);
        char pad = ContentNames.Files.DigestPadding[0];
        StringBuilder hex = new StringBuilder(32);
        for (int i = 0; i < digest.Length; i++)
            hex.Append(Convert.ToString(digest[i], 16).PadLeft(2, pad));
        return hex.ToString().PadLeft(32, pad);
    }
}
